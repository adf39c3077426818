#pragma once
// The WeChat request sender and answer receiver, a component on the scene object "QPWX": it
// hands request JSON to the host activity and keeps the login data the Android side sends back.

#include <optional>
#include <string>
#include <string_view>

#include "bridges/android_behaviour.h"

class QPWX : public AndroidBehaviour<QPWX> {
 public:
  std::string javaClassName() const override { return "com.quarn.pelmit.task.QP2GAME"; }
  // Calls the class's static `method`(String, boolean) through the current instance; fails
  // when there is none.
  static void Game2Java(const std::string& method, const std::string& message, bool isLong);
  // Asks the Android side to start the WeChat login.
  void Plugins();
  void WebCallBack() {}

  using OptText = std::optional<std::string>;

  std::string QPJson;
  OptText _token, _refresh_token, _openid, _unionid, _nickname, _headimgurl;

  // The one on "QPWX", found or made (the made object survives scene loads).
  static QPWX& FindOrCreate();

  void Editor2Json(const std::string& Type, const std::string& Way, const std::string& Url, const std::string& Title,
                   const std::string& Text, const std::string& Path, const std::string& ReToken);
  void SendAndroidMesssage();

  void gameToken(const std::string& json);
  void gameRefresh(const std::string& json);
  void gameInfo(const std::string& json);
  void ResultAndType(const std::string& json);

  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;
};
