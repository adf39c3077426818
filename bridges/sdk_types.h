#pragma once
// Records and callback types of the SDK facade (script module VelmarSDK).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VelmarSDK {

// The last login result read from the Android side. Texts may be none (std::nullopt).
struct SDKLoginResult {
  bool isSwitchAccount = false;
  std::optional<std::string> userID;
  std::optional<std::string> sdkUserID;
  std::optional<std::string> username;
  std::optional<std::string> sdkUsername;
  std::optional<std::string> token;
  std::optional<std::string> sdkUserSex;
  std::optional<std::string> sdkUserLogo;
  std::optional<std::string> extension;
  bool isSuc = false;
};
using SDKLoginResultPtr = std::shared_ptr<SDKLoginResult>;

using SDKGetCodeHandler = std::function<void(const std::string& data)>;
using SDKAuthSucHandler = std::function<void(const SDKLoginResultPtr& result)>;
using SDKSwitchLoginHandler = std::function<void(const SDKLoginResultPtr& result)>;
using SDKLogoutHandler = std::function<void()>;
using SDKShare = std::function<void(const std::string& msg)>;
using SDKPay = std::function<void(const std::string& msg)>;

}  // namespace VelmarSDK
