#pragma once
// Util's platform and device facts: the platform tag, network reachability, the device's names
// and identifiers, and the device fingerprint built from them.

#include <optional>
#include <string>
#include <vector>

namespace framework {

// What the engine reports about the device. The host fills it at start-up; tests set their own.
struct DeviceFacts {
  enum class Reachability { NotReachable, ViaCarrier, ViaLocalArea };

  std::string deviceModel = "fishhost headless";
  std::string graphicsDeviceName = "Null Device";
  // 40 lower-case hex digits derived from the machine id, so the raw id never leaves the host.
  std::string deviceUniqueIdentifier;
  Reachability reachability = Reachability::ViaLocalArea;

  // The facts of this machine: unique id from /etc/machine-id, reachability from its interfaces.
  static DeviceFacts ThisMachine();
  static DeviceFacts& Current();
};

// The engine's quality levels and the selected one.
struct QualityLevels {
  std::vector<std::string> names = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  int current = 3;
  static QualityLevels& Current();
};

}  // namespace framework

namespace framework::Util {

std::string GetPlatform();
bool IsAndroid();
bool IsIOS();
bool IsWindows();
bool IsOSX();
bool CheckEnvironment();
bool NetAvailable();
bool IsWifi();
// Selects the engine quality level (clamped to the list; nothing headless is costly to apply).
void SetQuality(int Level);

std::string MakeDeviceUniqueId();
// md5(md5(m + g + the first 33 - k characters of the id)), m and g the model and graphics names
// without blanks cut to 11 characters, k their length. `uuid` replaces the id when not empty.
// An identifier shorter than the characters it must supply throws std::invalid_argument.
std::string GetMacAddress(const std::optional<std::string>& uuid = std::string());
// The host activity's "GetUtdid" (an Android-side failure throws).
std::string AndroidGetUtdid();
// md5(id + utdid); logs both at error level, masked (first 4 characters and the length).
std::string GetAndroidMacAddress();

}  // namespace framework::Util
