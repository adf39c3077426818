/*
 * Sets the contract between the facade and a platform's SDK class. Each operation is pure virtual,
 * so a platform class has to implement them all before it can be created. The virtual destructor
 * allows deletion through a base pointer.
 */
#pragma once
// The SDK operations the facade forwards to, in slot order. Texts may be none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VelmarSDK {

using OptText = std::optional<std::string>;

class SDKInterface {
 public:
  virtual ~SDKInterface() = default;
  virtual void InitSDK() = 0;
  virtual void Login() = 0;
  virtual void loginCustom(const OptText& customData) = 0;
  virtual void SharkPhone(int32_t sharklevel) = 0;
  virtual void GotoNetworkSet() = 0;
  virtual void CopyClipboard(const OptText& str) = 0;
  // None and "" are different answers, so callers should test for a value before using the text.
  virtual OptText PasteClipboard() = 0;
  virtual void QuitGame() = 0;
  virtual void SetScreenLayout(int32_t width, int32_t height) = 0;
  virtual void WeChatShare(const OptText& json, const std::vector<uint8_t>& img) = 0;
  virtual OptText RerOrarInit(const OptText& json) = 0;
  virtual OptText GetLink(const OptText& json) = 0;
  virtual int32_t CloudClinkStart(const OptText& key) = 0;
  virtual int32_t CloudClinkUserStart(const OptText& key, const OptText& userid) = 0;
  virtual OptText CloudClinkGetLocalIp() = 0;
  virtual int32_t CloudClinkStartLocListen() = 0;
  virtual void CloudClinkStop() = 0;
  virtual OptText GetAndroidPhone() = 0;
  virtual void GetAndroidPermissions() = 0;
  virtual OptText GetUUID() = 0;
  // SDKInterfaceAndroid answers -1 when the reading fails, so a negative value means unknown, not
  // a full disk.
  virtual int64_t GetFreeDiskSpace() = 0;
};

}  // namespace VelmarSDK
