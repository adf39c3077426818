#pragma once
// SDKInterface over the host activity. "Cached" calls go to the activity read once by the
// constructor and only log their failures; "fresh" calls read the activity again and let a
// failure reach the caller.

#include "bridges/sdk_interface.h"
#include "engine/android/jvalue.h"

namespace VelmarSDK {

class SDKInterfaceAndroid : public SDKInterface {
 public:
  // Reads the host activity; a failure reaches the caller.
  SDKInterfaceAndroid();

  void InitSDK() override;
  void Login() override;
  void loginCustom(const OptText& customData) override;
  void SharkPhone(int32_t sharklevel) override;
  void GotoNetworkSet() override {}
  void CopyClipboard(const OptText& str) override;
  OptText PasteClipboard() override;
  void QuitGame() override;
  void SetScreenLayout(int32_t width, int32_t height) override;
  void WeChatShare(const OptText& json, const std::vector<uint8_t>& img) override;
  OptText RerOrarInit(const OptText& json) override;
  OptText GetLink(const OptText& json) override;
  int32_t CloudClinkStart(const OptText& key) override;
  int32_t CloudClinkUserStart(const OptText& key, const OptText& userid) override;
  OptText CloudClinkGetLocalIp() override;
  int32_t CloudClinkStartLocListen() override { return 0; }
  void CloudClinkStop() override;
  OptText GetAndroidPhone() override;
  void GetAndroidPermissions() override;
  OptText GetUUID() override { return std::string(); }
  int64_t GetFreeDiskSpace() override;

 private:
  void SDKCall(const char* method, std::vector<engine::android::JValue> args);
  engine::android::JValue Fresh(const char* method, std::vector<engine::android::JValue> args,
                                engine::android::JType result);
  engine::android::JObjectRef activity_;
};

}  // namespace VelmarSDK
