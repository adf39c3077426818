#pragma once
// SDKInterface without the Android side: the calls that need the phone do nothing or answer
// their neutral values; the clipboard is the host's own and quitting ends the application.

#include <functional>

#include "bridges/sdk_interface.h"

namespace VelmarSDK {

class SDKInterfaceDefault : public SDKInterface {
 public:
  // What QuitGame does (the host installs its quit).
  static inline std::function<void()> EndApplication;

  void InitSDK() override {}
  void Login() override {}
  void loginCustom(const OptText&) override {}
  void SharkPhone(int32_t) override {}
  void GotoNetworkSet() override {}
  void CopyClipboard(const OptText& str) override;
  OptText PasteClipboard() override;
  void QuitGame() override;
  void SetScreenLayout(int32_t, int32_t) override {}
  void WeChatShare(const OptText&, const std::vector<uint8_t>&) override {}
  OptText RerOrarInit(const OptText& json) override;
  OptText GetLink(const OptText& json) override;
  int32_t CloudClinkStart(const OptText&) override { return 0; }
  int32_t CloudClinkUserStart(const OptText&, const OptText&) override { return 0; }
  OptText CloudClinkGetLocalIp() override { return std::string(); }
  int32_t CloudClinkStartLocListen() override { return 0; }
  void CloudClinkStop() override {}
  OptText GetAndroidPhone() override { return std::string(); }
  void GetAndroidPermissions() override {}
  OptText GetUUID() override { return std::string(); }
  int64_t GetFreeDiskSpace() override { return 1024; }
};

}  // namespace VelmarSDK
