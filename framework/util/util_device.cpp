/*
 * Reports what the platform and device look like to scripts and builds identifiers from it. The
 * answers come from shared objects that are created at first use and handed out by reference, so a
 * change made through Current() shows in later calls. The fingerprints join device texts and hash
 * them with MD5; changing how a text is cut, cleaned or ordered gives the same device a different
 * fingerprint.
 */
#include "framework/util/util_device.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/android/android_side.h"
#include "engine/io/log.h"
#include "framework/core/platform_facts.h"
#include "framework/util/crypto.h"

namespace framework {

namespace {

// Tells only "connected" from "not connected": one interface that is up, is not loopback and has
// an address counts as local area, and ViaCarrier is not a result here.
DeviceFacts::Reachability InterfaceReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return DeviceFacts::Reachability::NotReachable;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) && a->ifa_addr) up = true;
  freeifaddrs(list);
  return up ? DeviceFacts::Reachability::ViaLocalArea : DeviceFacts::Reachability::NotReachable;
}

// Characters, not bytes, so a cut never splits a UTF-8 sequence.
std::string FirstChars(const std::string& s, size_t n) {
  size_t count = 0, i = 0;
  for (; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so the count rises at the others. The loop
    // stops where character n + 1 begins, which keeps the tail of character n.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return s.substr(0, i);
}

size_t CharCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string NoBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

// A 40-digit id starting with 3fa9 shows as "3fa9…40".
std::string Masked(const std::string& v) { return FirstChars(v, 4) + "…" + std::to_string(CharCount(v)); }

}  // namespace

DeviceFacts DeviceFacts::ThisMachine() {
  DeviceFacts f;
  std::ifstream in("/etc/machine-id");
  std::stringstream id;
  id << in.rdbuf();
  // The file's text is hashed as read, line end included, with the suffix after it; altering
  // either changes the id. An unreadable file leaves only the suffix to hash.
  f.deviceUniqueIdentifier = crypto::Hex(crypto::Sha1(crypto::AsBytes(id.str() + "/fishhost")));
  f.reachability = InterfaceReachability();
  return f;
}

QualityLevels& QualityLevels::Current() {
  static QualityLevels levels;
  return levels;
}

DeviceFacts& DeviceFacts::Current() {
  // Interfaces are looked at once, at the first call; reachability then stays as it is until
  // someone assigns it.
  static DeviceFacts facts = ThisMachine();
  return facts;
}

}  // namespace framework

namespace framework::Util {

std::string GetPlatform() { return PlatformFacts::Current().PlatformTag(); }
bool IsAndroid() { return GetPlatform() == "ANDROID"; }
bool IsIOS() { return GetPlatform() == "IOS"; }
bool IsWindows() { return GetPlatform() == "WIN32"; }
bool IsOSX() { return GetPlatform() == "OSX"; }
bool CheckEnvironment() { return true; }
bool NetAvailable() { return DeviceFacts::Current().reachability != DeviceFacts::Reachability::NotReachable; }
// A wired interface counts too, since ThisMachine reports each connection as local area.
bool IsWifi() { return DeviceFacts::Current().reachability == DeviceFacts::Reachability::ViaLocalArea; }

void SetQuality(int Level) {
  QualityLevels& q = QualityLevels::Current();
  // With no names the upper bound would be -1, below the lower one, which std::clamp does not
  // allow. With six names, 9 selects 5 and -1 selects 0.
  if (q.names.empty()) return;
  q.current = std::clamp(Level, 0, static_cast<int>(q.names.size()) - 1);
}

std::string MakeDeviceUniqueId() { return DeviceFacts::Current().deviceUniqueIdentifier; }

std::string GetMacAddress(const std::optional<std::string>& uuid) {
  // No value is an error, while an empty text selects the device's own identifier.
  if (!uuid) throw std::invalid_argument("uuid");
  const DeviceFacts& d = DeviceFacts::Current();
  const std::string m = FirstChars(NoBlanks(d.deviceModel), 11);
  const std::string g = FirstChars(NoBlanks(d.graphicsDeviceName), 11);
  // Both names have at most 11 characters, so this lies between 11 and 33. The default facts give
  // "fishhosthea" (11) and "NullDevice" (10), which leaves 12.
  const size_t need = 33 - (CharCount(m) + CharCount(g));
  const std::string& s = uuid->empty() ? d.deviceUniqueIdentifier : *uuid;
  // FirstChars returns a short text as it is, so without this test the hash would cover fewer than
  // 33 characters.
  if (CharCount(s) < need)
    throw std::invalid_argument("the device identifier has fewer than " + std::to_string(need) + " characters");
  return crypto::Md5Hex(crypto::Md5Hex(m + g + FirstChars(s, need)));
}

std::string AndroidGetUtdid() {
  using namespace engine::android;
  auto& side = AndroidSide::Get();
  JValue v = side.Call(side.CurrentActivity(), "GetUtdid", {}, JType::String);
  auto* s = std::get_if<std::optional<std::string>>(&v);
  return s && *s ? **s : "";
}

std::string GetAndroidMacAddress() {
  const std::string id = MakeDeviceUniqueId();
  const std::string u = AndroidGetUtdid();
  // Persistent identifiers: the log shows only enough to tell them apart.
  engine::Log::Error("uniqueIdentifier:" + Masked(id));
  engine::Log::Error("utdid:" + Masked(u));
  // The hash takes the full values; only the log lines are masked.
  return crypto::Md5Hex(id + u);
}

}  // namespace framework::Util
