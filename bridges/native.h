#pragma once
// Static device services over the host activity and the device-extension SDK's classes, the
// cloud shield service, and placeholders for services this build does not provide.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/android/jvalue.h"
#include "engine/core/behaviour.h"

class Native {
 public:
  // The host activity, read by Init.
  static engine::android::JObjectRef m_JavaActivity;

  // Reads the host activity afresh and keeps it for every later call. A failure to read it
  // reaches the caller.
  static void Init();

  // Every call below except GetGlobalConfig lets an Android failure reach the caller; before
  // Init it fails with "Native.Init has not run".
  static std::string GetDeviceInfo();
  static std::string GetMACAddress();
  static int32_t CheckHasInstallAPK(const std::string& strPackageName);
  static void LauchApp(const std::string& packageName, const std::string& className);
  static void InstallAPK(const std::string& filename);
  static void PhoneCall(const std::string& phoneNumber);
  static std::string GetWeixinInvitedContent();
  static void SetWeixinInvitedContent(const std::string& str);
  // The SDK app key of the global config; "" on any failure (logged without the config text).
  static std::string GetGlobalConfig();
  static bool IsGPSOpen();
  static void PushInit();
  static void PushEnableDebug(bool enable);
  static void PushSetAlias(const std::string& alias);
  static void PushDeleteAlias();
  static void PushAddTag(const std::string& tagName);
  static void PushDeleteTag(const std::string& tagName);
  static void GameVoiceInit();

  // The value of the first "key=value" line whose key contains "Velmar_APPKEY"; "" when none.
  // Throws std::runtime_error (without config content) for a matching line without "=".
  static std::string ParseAppKey(std::string_view config);

  // Services this build does not offer: they do nothing.
  static void SetAliPayInfo(const std::string&, const std::string&, const std::string&) {}
  static void RequestAlixPay(const std::string&, const std::string&, const std::string&, float, const std::string&) {}
  static void RequestUnionPay(const std::string&, const std::string&, const std::string&, float) {}
  static void RequestWeixinPay(const std::string&, const std::string&, float, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&) {}
  static void GotoNetworkSet() {}
  static void GotoGPSSet() {}
  static void StartLocation() {}
  static void StopLocation() {}
  static void SetLocationMode(int32_t) {}
  static void SetLocationInterval(int64_t) {}
  static void SetLocationType(int32_t) {}
  static void SetDeviceModeDistanceFilter(float) {}
  static void InitLocation() {}
  static void DestroyLocation() {}
  static void SetLocationTimeOut(int64_t) {}
  static float CalculateLineDistance(double, double, double, double) { return 0.0f; }
};

// Starts and stops the cloud shield through a freshly read host activity.
class ClinkSDKForGame : public engine::Behaviour {
 public:
  // `sysName` is "unknown" until the shield has answered, then "android".
  static int32_t Start(const std::string& key, std::string& sysName);
  static int32_t Stop();
};

class SpeexInterface {
 public:
  static constexpr int32_t SAMPLE = 8000;
  static constexpr int32_t quality = 6;
  static void SpeexInit(int32_t) {}
  static void SpeexInit(int32_t, int32_t) {}
  static void SpeexDispose() {}
};

class CrashReportService : public engine::Behaviour {};
class IPushService : public engine::Behaviour {};
