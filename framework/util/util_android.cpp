/*
 * Plays both ends of a few Android package calls: handlers that answer for the phone, and helpers
 * that make those calls through the current activity. Install has to register the handlers before
 * the helpers can get these answers. Objects travel between the two as plain references, so a
 * table shared by the handlers remembers the text each one stands for; that is how a package
 * record fetched by index can later be asked for its name. The table keeps no object alive, so a
 * helper holds its reference for as long as it has calls to make on it.
 */
#include "framework/util/util_android.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/android/android_side.h"
#include "engine/io/log.h"

namespace framework {

using namespace engine::android;

namespace {

// Android's FLAG_ACTIVITY_REORDER_TO_FRONT: an activity already running in the task is brought
// forward instead of being started again.
constexpr int32_t kFlagActivityReorderToFront = 0x00020000;
constexpr int32_t kLengthShort = 0;

JValue Text(std::string s) { return JValue{std::optional<std::string>(std::move(s))}; }

// A null string and a value of another kind both read as empty text.
std::string TextOf(const JValue& v) {
  auto* s = std::get_if<std::optional<std::string>>(&v);
  return s && *s ? **s : "";
}

// A value that holds no object gives the same null as a null reference, so callers have one case
// to test.
JObjectRef ObjectOf(const JValue& v) {
  auto* o = std::get_if<JObjectRef>(&v);
  return o ? *o : nullptr;
}

// Objects handed out by the simulated side, by address, with what they stand for. Weak, so a
// caller's release is what ends them.
struct Made {
  std::map<const JObject*, std::pair<std::weak_ptr<JObject>, std::string>> objects;
  JObjectRef Make(const char* cls, std::string what) {
    // Entries of released objects are dropped first; otherwise the table would grow with each
    // object made.
    std::erase_if(objects, [](const auto& e) { return e.second.first.expired(); });
    auto o = std::make_shared<JObject>(cls);
    objects[o.get()] = {o, std::move(what)};
    return o;
  }
  // The receiver of the call being answered (the journal's last entry).
  std::pair<JObjectRef, std::string> Self(const AndroidSide& side) const {
    const JObject* self = side.Calls().empty() ? nullptr : side.Calls().back().self;
    // A call without a receiver, or on an object not made here, finds no entry and gives a null
    // object with empty text.
    auto it = objects.find(self);
    if (it == objects.end()) return {nullptr, ""};
    return {it->second.first.lock(), it->second.second};
  }
};

}  // namespace

void PackageAnswers::Install(AndroidSide& side) const {
  using T = JType;
  const std::string_view a = kActivity;
  // Shared by the handlers that capture it, so the table outlives this function and one handler
  // can look up what another made.
  auto made = std::make_shared<Made>();
  // The handlers work on this copy: the PackageAnswers may end after Install, and later changes to
  // it count only after another Install.
  const PackageAnswers answers = *this;
  side.On(a, "getPackageName", {}, T::String, [answers](auto) { return Text(answers.ownPackage); });
  side.On(a, "getPackageManager", {}, T::Object,
          [made](auto) { return JValue{made->Make("android.content.pm.PackageManager", "")}; });
  side.On(a, "getInstalledPackages", {T::Int}, T::Object,
          [made](auto) { return JValue{made->Make("java.util.List", "")}; });
  side.On(a, "size", {}, T::Int, [answers](auto) { return JValue{static_cast<int32_t>(answers.installed.size())}; });
  side.On(a, "get", {T::Int}, T::Object, [made, answers](std::span<const JValue> args) {
    const int32_t i = std::get<int32_t>(args[0]);
    // Checked before the vector is indexed. With one package installed, index 0 is answered and
    // index 1 raises the exception.
    if (i < 0 || static_cast<size_t>(i) >= answers.installed.size())
      throw AndroidException("java.lang.IndexOutOfBoundsException: " + std::to_string(i));
    return JValue{made->Make("android.content.pm.PackageInfo", answers.installed[i])};
  });
  // The field packageName of a package record, read as a call on the record.
  side.On(a, "packageName", {}, T::String, [made, &side](auto) { return Text(made->Self(side).second); });
  side.On(a, "getLaunchIntentForPackage", {T::String}, T::Object, [made, answers](std::span<const JValue> args) {
    const std::string name = TextOf(args[0]);
    const bool there = std::find(answers.installed.begin(), answers.installed.end(), name) != answers.installed.end();
    // A null intent is the answer for a package that is not installed; JumpOtherApk branches on
    // it.
    return JValue{there ? made->Make("android.content.Intent", name) : JObjectRef()};
  });
  side.On(a, "addFlags", {T::Int}, T::Object, [made, &side](auto) { return JValue{made->Self(side).first}; });
  side.On(a, "startActivity", {T::Object}, T::Void);
  side.On(a, "getApplicationContext", {}, T::Object,
          [made](auto) { return JValue{made->Make("android.app.Application", "")}; });
  side.On("android.widget.Toast", "makeText", {T::Object, T::String, T::Int}, T::Object,
          [made](std::span<const JValue> args) { return JValue{made->Make("android.widget.Toast", TextOf(args[1]))}; });
  side.On(a, "show", {}, T::Void);
}

}  // namespace framework

namespace framework::Util {

namespace {
AndroidSide& Side() { return AndroidSide::Get(); }
}  // namespace

bool CheckPackageName(const std::string& packageName) {
  return TextOf(Side().Call(Side().CurrentActivity(), "getPackageName", {}, JType::String)) == packageName;
}

bool CheckInstallNewPackage(const std::string& packageName) {
  AndroidSide& side = Side();
  const JObjectRef pm = ObjectOf(side.Call(side.CurrentActivity(), "getPackageManager", {}, JType::Object));
  const JValue flags[] = {int32_t{0}};
  const JObjectRef list = ObjectOf(side.Call(pm, "getInstalledPackages", flags, JType::Object));
  // An answer that is not an Int makes std::get throw, so a wrong reply is not mistaken for an
  // empty list.
  const int32_t n = std::get<int32_t>(side.Call(list, "size", {}, JType::Int));
  for (int32_t i = 0; i < n; ++i) {
    const JValue index[] = {i};
    const JObjectRef info = ObjectOf(side.Call(list, "get", index, JType::Object));
    if (TextOf(side.Call(info, "packageName", {}, JType::String)) == packageName) return true;
  }
  return false;
}

void JumpOtherApk(const std::string& packageName) {
  AndroidSide& side = Side();
  const JObjectRef activity = side.CurrentActivity();
  const JObjectRef pm = ObjectOf(side.Call(activity, "getPackageManager", {}, JType::Object));
  const JValue name[] = {Text(packageName)};
  const JObjectRef intent = ObjectOf(side.Call(pm, "getLaunchIntentForPackage", name, JType::Object));
  if (intent) {
    const JValue flags[] = {kFlagActivityReorderToFront};
    const JObjectRef flagged = ObjectOf(side.Call(intent, "addFlags", flags, JType::Object));
    // Starts the intent that addFlags gave back, or the one it was called on when the answer held
    // no object.
    const JValue start[] = {JValue{flagged ? flagged : intent}};
    side.Call(activity, "startActivity", start, JType::Void);
    return;
  }
  const std::string text = "Package <" + packageName + "> not exsits on device.";
  engine::Log::Info(text);
  const JObjectRef context = ObjectOf(side.Call(activity, "getApplicationContext", {}, JType::Object));
  auto toast = side.OpenClass("android.widget.Toast");
  const JValue args[] = {JValue{context}, Text(text), JValue{kLengthShort}};
  const JObjectRef notice = ObjectOf(toast.CallStatic("makeText", args, JType::Object));
  side.Call(notice, "show", {}, JType::Void);
}

}  // namespace framework::Util
