#pragma once
// The one SDK facade that the scripts and the framework call. It forwards each operation to its
// SDKInterface, keeps the last login result and holds the scripts' callbacks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridges/sdk_interface.h"
#include "bridges/sdk_types.h"

namespace VelmarSDK {

class SDKWrapper {
 public:
  SDKWrapper() = default;  // isInit is true, no implementation yet

  // Created on first access; the same object for the whole run.
  static SDKWrapper& Instance();
  static std::shared_ptr<SDKWrapper> InstancePtr();

  // Builds the Android implementation (a failure to read the activity reaches the caller), points
  // the SDKCallback relays at this facade and asks the SDK to start.
  void Init();

  void InitSDK();
  void Login();
  void loginCustom(const OptText& customData);
  void SharkPhone(int32_t sharklevel);
  void GotoNetworkSet();
  void CopyClipboard(const OptText& str);
  OptText PasteClipboard();
  void QuitGame();
  void SetScreenLayout(int32_t width, int32_t height);
  void WeChatShare(const OptText& json, const std::vector<uint8_t>& img);
  OptText RerOrarInit(const OptText& json);
  OptText GetLink(const OptText& json);
  int32_t CloudClinkStart(const OptText& key);
  int32_t CloudClinkUserStart(const OptText& key, const OptText& userid);
  OptText CloudClinkGetLocalIp();
  int32_t CloudClinkStartLocListen();
  void CloudClinkStop();
  OptText GetAndroidPhone();
  void GetAndroidPermissions();
  OptText GetUUID();
  // The free space as decimal text; "-1" when it cannot be read.
  std::string GetFreeDiskSpace();

  // Script callbacks; an empty one is skipped.
  SDKGetCodeHandler OnAuthGetCodeSuccess, OnAuthGetCodeError;
  SDKAuthSucHandler OnAuthSuccess;
  SDKGetCodeHandler OnSDKLogin, OnSDKLoginError;
  SDKLogoutHandler OnSDKLogout;
  SDKSwitchLoginHandler OnSwitchLogin;
  SDKShare OnShareSuccess, OnShareFaileds;
  SDKPay OnPaySuccessedEvt, OnPayFailedEvt, OnPayCanceledEvt, OnPayRunningEvt;

  std::shared_ptr<SDKInterface> sdk;
  bool isInit = true;
  SDKLoginResultPtr LoginResult;

 private:
  SDKInterface& Sdk();  // throws when there is no implementation

  // A callback that calls this facade's `member` callback as it is when raised.
  template <class F>
  F Relay(F SDKWrapper::*member) {
    return [this, member](auto&&... args) {
      if (const F& f = this->*member) f(std::forward<decltype(args)>(args)...);
    };
  }
};

}  // namespace VelmarSDK
