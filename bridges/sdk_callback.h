#pragma once
// Receiver of the SDK's asynchronous answers: a component on the scene object "(sdk_callback)"
// to which the Android side sends (method, text) messages. It logs each message, reads login
// results and raises its callbacks, which SDKWrapper relays to the scripts.

#include <optional>
#include <string>
#include <string_view>

#include "bridges/sdk_types.h"
#include "engine/core/component.h"

namespace VelmarSDK {

class SDKCallback : public engine::Component {
 public:
  // Finds "(sdk_callback)" or creates it (surviving scene loads), then takes the receiver on it
  // (adding one when it has none) and keeps it. Later calls return the kept receiver while it lives.
  static SDKCallback& Instance();

  SDKGetCodeHandler OnAuthGetCodeSuccess, OnAuthGetCodeError, OnSDKLogin, OnSDKLoginError;
  SDKAuthSucHandler OnAuthSuccess;
  SDKLogoutHandler OnLogout;
  SDKSwitchLoginHandler OnSwitchLogin;
  SDKShare OnShareSuccess, OnShareFaileds;
  SDKPay OnPaySuccessedEvt, OnPayFailedEvt, OnPayCanceledEvt, OnPayRunningEvt;

  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

  // Reads a login result JSON; nothing when it cannot be read (not JSON, not an object, a null
  // value, a bool text that is neither true nor false).
  static std::optional<SDKLoginResult> ReadLoginResult(const std::string& json);

 private:
  void OnAuthSuc(const std::string& json);
};

}  // namespace VelmarSDK
