#include "bridges/sdk_wrapper.h"

#include <stdexcept>

#include "bridges/sdk_callback.h"
#include "bridges/sdk_interface_android.h"

namespace VelmarSDK {

std::shared_ptr<SDKWrapper> SDKWrapper::InstancePtr() {
  static std::shared_ptr<SDKWrapper> instance = std::make_shared<SDKWrapper>();
  return instance;
}

SDKWrapper& SDKWrapper::Instance() { return *InstancePtr(); }

SDKInterface& SDKWrapper::Sdk() {
  if (!sdk) throw std::runtime_error("SDKWrapper: the SDK has not been initialised (call Init first)");
  return *sdk;
}

void SDKWrapper::Init() {
  sdk = std::make_shared<SDKInterfaceAndroid>();
  // Each relay reads the script callback when raised, so scripts may set or clear it any time.
  SDKCallback& cb = SDKCallback::Instance();
  cb.OnAuthGetCodeSuccess = [this](const std::string& s) { if (OnAuthGetCodeSuccess) OnAuthGetCodeSuccess(s); };
  cb.OnAuthGetCodeError = [this](const std::string& s) { if (OnAuthGetCodeError) OnAuthGetCodeError(s); };
  cb.OnSDKLoginError = [this](const std::string& s) { if (OnSDKLoginError) OnSDKLoginError(s); };
  cb.OnAuthSuccess = [this](const SDKLoginResultPtr& r) { if (OnAuthSuccess) OnAuthSuccess(r); };
  cb.OnSDKLogin = [this](const std::string& s) { if (OnSDKLogin) OnSDKLogin(s); };
  cb.OnLogout = [this]() { if (OnSDKLogout) OnSDKLogout(); };
  cb.OnSwitchLogin = [this](const SDKLoginResultPtr& r) { if (OnSwitchLogin) OnSwitchLogin(r); };
  cb.OnShareSuccess = [this](const std::string& s) { if (OnShareSuccess) OnShareSuccess(s); };
  cb.OnShareFaileds = [this](const std::string& s) { if (OnShareFaileds) OnShareFaileds(s); };
  cb.OnPaySuccessedEvt = [this](const std::string& s) { if (OnPaySuccessedEvt) OnPaySuccessedEvt(s); };
  cb.OnPayFailedEvt = [this](const std::string& s) { if (OnPayFailedEvt) OnPayFailedEvt(s); };
  cb.OnPayCanceledEvt = [this](const std::string& s) { if (OnPayCanceledEvt) OnPayCanceledEvt(s); };
  cb.OnPayRunningEvt = [this](const std::string& s) { if (OnPayRunningEvt) OnPayRunningEvt(s); };
  sdk->InitSDK();
}

void SDKWrapper::InitSDK() { Sdk().InitSDK(); }
void SDKWrapper::Login() { Sdk().Login(); }
void SDKWrapper::loginCustom(const OptText& customData) { Sdk().loginCustom(customData); }
void SDKWrapper::SharkPhone(int32_t sharklevel) { Sdk().SharkPhone(sharklevel); }
void SDKWrapper::GotoNetworkSet() { Sdk().GotoNetworkSet(); }
void SDKWrapper::CopyClipboard(const OptText& str) { Sdk().CopyClipboard(str); }
OptText SDKWrapper::PasteClipboard() { return Sdk().PasteClipboard(); }
void SDKWrapper::QuitGame() { Sdk().QuitGame(); }
void SDKWrapper::SetScreenLayout(int32_t width, int32_t height) { Sdk().SetScreenLayout(width, height); }
void SDKWrapper::WeChatShare(const OptText& json, const std::vector<uint8_t>& img) { Sdk().WeChatShare(json, img); }
OptText SDKWrapper::RerOrarInit(const OptText& json) { return Sdk().RerOrarInit(json); }
OptText SDKWrapper::GetLink(const OptText& json) { return Sdk().GetLink(json); }
int32_t SDKWrapper::CloudClinkStart(const OptText& key) { return Sdk().CloudClinkStart(key); }
int32_t SDKWrapper::CloudClinkUserStart(const OptText& key, const OptText& userid) {
  return Sdk().CloudClinkUserStart(key, userid);
}
OptText SDKWrapper::CloudClinkGetLocalIp() { return Sdk().CloudClinkGetLocalIp(); }
int32_t SDKWrapper::CloudClinkStartLocListen() { return Sdk().CloudClinkStartLocListen(); }
void SDKWrapper::CloudClinkStop() { Sdk().CloudClinkStop(); }
OptText SDKWrapper::GetAndroidPhone() { return Sdk().GetAndroidPhone(); }
void SDKWrapper::GetAndroidPermissions() { Sdk().GetAndroidPermissions(); }
OptText SDKWrapper::GetUUID() { return Sdk().GetUUID(); }
std::string SDKWrapper::GetFreeDiskSpace() { return std::to_string(Sdk().GetFreeDiskSpace()); }

}  // namespace VelmarSDK
