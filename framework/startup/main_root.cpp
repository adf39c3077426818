#include "framework/startup/main_root.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "engine/res/bundle_settings.h"
#include "framework/lua/lua_loader.h"
#include "framework/startup/file_lists.h"
#include "framework/startup/root_settings.h"
#include "framework/util/util.h"

namespace framework {

std::string& RootDefaults::BundleKey() {
  static std::string key(engine::res::kDefaultBundleScrambleKey);
  return key;
}
std::string& RootDefaults::SecondKey() {
  static std::string key(kDefaultSecondKey);
  return key;
}
std::string& RootDefaults::TestPassword() {
  static std::string password(kDefaultTestPassword);
  return password;
}

void Main::AddUpdateEvent(BoundAction callback) {
  if (std::find(UpdateEvents.begin(), UpdateEvents.end(), callback) == UpdateEvents.end())
    UpdateEvents.push_back(std::move(callback));
}

void Main::RemoveUpdateEvent(const BoundAction& callback) {
  auto it = std::find(UpdateEvents.begin(), UpdateEvents.end(), callback);
  if (it != UpdateEvents.end()) UpdateEvents.erase(it);
}

void Main::AddCloseEvent(BoundAction callback) {
  if (std::find(CloseEvents.begin(), CloseEvents.end(), callback) == CloseEvents.end())
    CloseEvents.push_back(std::move(callback));
}

void Main::RemoveCloseEvent(const BoundAction& callback) {
  auto it = std::find(CloseEvents.begin(), CloseEvents.end(), callback);
  if (it != CloseEvents.end()) CloseEvents.erase(it);
}

std::string Main::ToHexString(const std::optional<std::vector<uint8_t>>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  if (!bytes) return out;
  out.reserve(bytes->size() * 2);
  for (uint8_t b : *bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<uint8_t> Main::GetBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    if (ec != std::errc() || p != hex.data() + i + 2)
      throw std::invalid_argument("GetBytes: \"" + hex.substr(i, 2) + "\" is not a hexadecimal byte");
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

void Main::Awake() {
  inst = this;
  engine::SceneObject::KeepAcrossLoads(sceneObject());
  engine::Runtime::Get().input().multiTouchEnabled = false;
  AppInfoCfg::sdkkeyFormal = sdkkeyFormal;
  AppInfoCfg::sdkkeyRelease = sdkkeyRelease;
  AppInfoCfg::sdkcode = sdkcode;
  AppInfoCfg::sdkkey = sdkkey;
  AppInfoCfg::sdkuuid = sdkuuid;
  AppInfoCfg::sdkUse = sdkUse;
  AppInfoCfg::dwPlazaVersion = dwPlazaVersion;
  AppInfoCfg::wxHead = wxHead;
  AppInfoCfg::Code = Code;
  AppInfoCfg::Key = Key;
  SetBundleScrambleKey(pingValue_2);
  if (isPCPackage) RunDesktopTestMode();
}

void Main::RunDesktopTestMode() {
  const std::string name = Util::GetFileText("D:/name.txt");
  engine::Log::Error(name);
  AppInfoCfg::isPCPackage = true;
  double number = 0;
  {
    const std::string trimmed(TrimBlanks(name));
    size_t used = 0;
    try {
      number = std::stod(trimmed, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (trimmed.empty() || used != trimmed.size() || !std::isfinite(number))
      throw std::runtime_error("D:/name.txt: \"" + trimmed + "\" is not a number");
  }
  auto text = [](double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
  };
  AppInfoCfg::Accountnum = text(number);
  AppInfoCfg::AccountPassword = RootDefaults::TestPassword();
  Util::WriteFile("D:/name.txt", text(number + 1) + "\n");

  const std::string room = Util::GetFileText("D:/room.txt");
  auto parse = [](const std::string& part) {
    int32_t v = 0;
    const std::string_view t = TrimBlanks(part);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size() ? v : 0;
  };
  size_t at = room.find('@');
  AppInfoCfg::GameID = parse(room.substr(0, at));
  if (at == std::string::npos) throw std::runtime_error("D:/room.txt: no '@' between the game id and number");
  size_t next = room.find('@', at + 1);
  AppInfoCfg::GameNo = parse(room.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
}

void Main::Update() {
  if (UpdateEvents.empty()) return;
  // A snapshot: a callback added during the pass runs next frame; one removed earlier in the
  // pass is skipped.
  list = UpdateEvents;
  for (const BoundAction& a : list) {
    if (std::find(UpdateEvents.begin(), UpdateEvents.end(), a) == UpdateEvents.end()) continue;
    if (a.invoke) a.invoke();
  }
}

void Main::OnDestroy() {
  UpdateEvents.clear();
  closeList = CloseEvents;
  for (const BoundAction& a : closeList) {
    try {
      if (a.invoke) a.invoke();
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
    }
  }
  CloseEvents.clear();
  if (inst == this) inst = nullptr;
  if (ExitProcess) ExitProcess();
}

}  // namespace framework
