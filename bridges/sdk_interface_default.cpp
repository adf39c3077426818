#include "bridges/sdk_interface_default.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/io/log.h"
#include "engine/io/redact.h"
#include "framework/util/util_native.h"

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

namespace {

// The text of a member, or the empty text when it is absent or null.
std::string MemberText(const nlohmann::json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
  return it->dump();
}

int32_t MemberPort(const nlohmann::json& doc) {
  auto it = doc.find("port");
  if (it == doc.end()) return 0;
  long long v = 0;
  if (it->is_number_integer()) {
    v = it->get<long long>();
  } else if (it->is_string()) {
    const std::string t = it->get<std::string>();
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || errno == ERANGE) return 0;
  } else {
    return 0;
  }
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

}  // namespace

// Both answers come from the native network-protection library, loaded through Util's loader;
// where it is missing the caller gets its clear error instead of an invented answer.
OptText SDKInterfaceDefault::RerOrarInit(const OptText& json) {
  engine::Log::Info("sdk初始化：");  // the JSON carries the access key
  const nlohmann::json doc = nlohmann::json::parse(json.value_or(""), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::string(R"({"code":-1})");
  const int code = framework::Util::RerorarInit(MemberText(doc, "key"), MemberText(doc, "uuid"));
  return nlohmann::ordered_json{{"code", code}}.dump();
}

OptText SDKInterfaceDefault::GetLink(const OptText& json) {
  engine::Log::Info("获取地址：" + engine::io::MaskSecrets(json.value_or("")));
  const nlohmann::json doc = nlohmann::json::parse(json.value_or(""), nullptr, /*allow_exceptions=*/false);
  const std::string failed = R"({"port":0})";
  if (doc.is_discarded() || !doc.is_object()) return failed;
  const std::string answer = framework::Util::RerorarGetServerIPAndPort(MemberText(doc, "ip"), MemberPort(doc));
  const auto colon = answer.rfind(':');
  if (answer == "-1" || colon == std::string::npos) return failed;
  nlohmann::ordered_json out;
  out["port"] = std::stoi(answer.substr(colon + 1));
  out["ip"] = answer.substr(0, colon);
  return out.dump();
}

}  // namespace VelmarSDK
