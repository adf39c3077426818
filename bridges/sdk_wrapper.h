#pragma once
// The one SDK facade that the scripts and the framework call. It forwards each operation to its
// SDKInterface, keeps the last login result and holds the scripts' callbacks.

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "bridges/sdk_interface.h"
#include "bridges/sdk_pay.h"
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

  // Asks the order server for an order: a routine on the root object posts the signed form and
  // calls `callback` with `data` (its orderID and extension filled in) once the server accepts
  // it. Every failure is only logged. Returns at once.
  using OrderCallback = std::function<void(const std::shared_ptr<SDKPayParams>&)>;
  void ReqOrder(const std::string& url, const std::string& appkey, std::shared_ptr<SDKPayParams> data,
                OrderCallback callback);
  std::string UrlEncodeForJava(const std::string& text) const { return VelmarSDK::UrlEncodeForJava(text); }
  std::optional<std::string> generateSign(const OptText& userID, const SDKPayParams& data, const std::string& appkey) const {
    return GenerateOrderSign(userID, data, appkey);
  }
  // The whole order fetch, and its connection, may take this long before it is given up as an
  // error (host settings "orderTimeoutSeconds", "orderConnectTimeoutSeconds").
  static inline int OrderTimeoutSeconds = 60;
  static inline int OrderConnectTimeoutSeconds = 15;
  // Applies one host setting if it is an order time-out: true when `name` is one (a value that is
  // not a whole number of seconds from 1 to 3600 is reported and leaves the time-out as it was).
  static bool ApplyOrderSetting(const std::string& name, const nlohmann::json& value,
                                const std::function<void(const std::string&)>& report);
  // An extra authority (PEM file) the order fetch trusts besides the system's; empty for none.
  static inline std::string OrderTrustFile;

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
