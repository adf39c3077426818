#include "bridges/sdk_interface_default.h"

#include <stdexcept>

namespace VelmarSDK {

namespace {
std::string& Clipboard() {
  static std::string text;
  return text;
}
}  // namespace

void SDKInterfaceDefault::CopyClipboard(const OptText& str) { Clipboard() = str.value_or(""); }
OptText SDKInterfaceDefault::PasteClipboard() { return Clipboard(); }

void SDKInterfaceDefault::QuitGame() {
  if (EndApplication) EndApplication();
}

// Both answers come from the closed native library of the app-vest service, which this host
// does not carry; the caller gets a clear error instead of an invented answer.
OptText SDKInterfaceDefault::RerOrarInit(const OptText&) {
  throw std::runtime_error("RerOrarInit: the native library rerorar is not available on this platform");
}
OptText SDKInterfaceDefault::GetLink(const OptText&) {
  throw std::runtime_error("GetLink: the native library rerorar is not available on this platform");
}

}  // namespace VelmarSDK
