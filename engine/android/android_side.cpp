/*
 * Answers host calls from a table keyed by target and method name: each call is journalled, its
 * argument and result types are compared with the registered ones, and a handler or the default of
 * the result type supplies the answer. The constructor fills the table through Reset, and
 * ApplySettings can then only replace handlers of methods already in it. Messages take a separate
 * path: posting fills a queue under a mutex, and DeliverMessages hands out what is due. That mutex
 * guards the queue alone, not the table, the journal or the clipboard.
 */
#include "engine/android/android_side.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/android/android_log.h"

namespace engine::android {

namespace {

// The one key form of methods_: "activity" and "login" give "activity.login". Names with a dot in
// the settings are used as keys directly and must match it.
std::string Key(std::string_view target, std::string_view method) {
  std::string k(target);
  k += '.';
  k += method;
  return k;
}

// Converts a settings value to a boxed result of the registered type.
bool FromJson(const nlohmann::json& j, JType type, JValue* out) {
  switch (type) {
    case JType::Void: *out = std::monostate{}; return j.is_null();
    case JType::String:
      if (j.is_string()) { *out = Str(j.get<std::string>()); return true; }
      // A JSON null becomes a Java null string, which differs from the empty string that DefaultOf
      // gives.
      if (j.is_null()) { *out = std::optional<std::string>(); return true; }
      return false;
    case JType::Int:
      if (!j.is_number_integer()) return false;
      // A number outside 32 bits is refused, not truncated: 2147483648 fails here but is accepted
      // for a Long.
      if (j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX) return false;
      *out = static_cast<int32_t>(j.get<int64_t>());
      return true;
    case JType::Long:
      if (!j.is_number_integer()) return false;
      *out = j.get<int64_t>();
      return true;
    case JType::Boolean:
      if (!j.is_boolean()) return false;
      *out = j.get<bool>();
      return true;
    // Byte arrays and objects have no JSON form here. A spec with only "throw" or "messages" still
    // works for such methods, because it skips this conversion.
    default: return false;
  }
}

}  // namespace

AndroidSide::AndroidSide() { Reset(); }
AndroidSide::~AndroidSide() = default;

AndroidSide& AndroidSide::Get() {
  static AndroidSide side;
  return side;
}

void AndroidSide::Reset() {
  available_ = true;
  methods_.clear();
  statics_.clear();
  calls_.clear();
  clipboard_.clear();
  // A handle opened before a reset still counts as released afterwards, so the two counters agree
  // later only if no handle is alive here.
  open_handles_ = released_handles_ = 0;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.clear();
  }
  SetActivity();
  // Has to follow the clearing of methods_, which would drop these registrations again.
  InstallDefaultAnswers();
}

JObjectRef AndroidSide::SetActivity(std::string class_name) {
  // Replacing the pointer does not end the old object while a caller holds it, and Call does not
  // compare self with activity_, so calls on the old one still go through.
  activity_ = std::make_shared<JObject>(std::move(class_name));
  return activity_;
}

void AndroidSide::ClearActivity() { activity_.reset(); }

JObjectRef AndroidSide::CurrentActivity() const {
  if (!available_) throw AndroidException("no Android side attached");
  if (!activity_) throw AndroidException("no current activity");
  return activity_;
}

std::string AndroidSide::ClassOf(const JObjectRef& self) const {
  if (!self) throw AndroidException("java.lang.NullPointerException");
  return self->class_name();
}

void AndroidSide::On(std::string_view target, std::string_view method, std::vector<JType> args,
                     JType result, AndroidHandler handler) {
  // One entry per target and name: registering again replaces the signature too, so overloads
  // cannot coexist.
  methods_[Key(target, method)] = Method{std::move(args), result, std::move(handler)};
}

JValue AndroidSide::Invoke(std::string_view target, const JObject* self, std::string_view method,
                           std::span<const JValue> args, JType result) {
  if (!available_) throw AndroidException("no Android side attached");
  std::vector<JType> types;
  types.reserve(args.size());
  for (const JValue& a : args) types.push_back(TypeOf(a));
  // Recorded before the signature check, so a call that ends in NoSuchMethodError still appears in
  // Calls and CallCount. The record's self is a plain pointer and does not keep the object alive.
  calls_.push_back(CallRecord{std::string(target), self, std::string(method),
                              std::vector<JValue>(args.begin(), args.end()), result});
  auto it = methods_.find(Key(target, method));
  // A Java null is still typed (a null String, a null Object), so types compare exactly.
  const bool matches = it != methods_.end() && it->second.result == result && it->second.args == types;
  if (!matches) {
    // The message names the real class of the activity: login called with one string reports
    // "NoSuchMethodError: com.fishhost.HostActivity.login(String)void".
    std::string where = target == kActivity && self ? self->class_name() : std::string(target);
    throw AndroidException("NoSuchMethodError: " + where + "." + std::string(method) +
                           Signature(types, result));
  }
  if (it->second.handler) {
    JValue v = it->second.handler(args);
    // Handlers are checked as strictly as callers: one that returns an int32_t for a method
    // registered as Long throws "answered int, expected long".
    if (TypeOf(v) != result)
      throw AndroidException("ClassCastException: " + std::string(method) + " answered " +
                             TypeName(TypeOf(v)) + ", expected " + TypeName(result));
    return v;
  }
  return DefaultOf(result);
}

JValue AndroidSide::Call(const JObjectRef& self, std::string_view method,
                         std::span<const JValue> args, JType result) {
  if (!self) throw AndroidException("java.lang.NullPointerException: call on a null object");
  // Every object call uses the activity's entries, whatever the class name of self; that name only
  // shows in error texts.
  return Invoke(kActivity, self.get(), method, args, result);
}

JValue AndroidSide::CallStatic(std::string_view cls, std::string_view method,
                               std::span<const JValue> args, JType result) {
  // The null self marks a static call in the journal.
  return Invoke(cls, nullptr, method, args, result);
}

AndroidSide::ClassHandle AndroidSide::OpenClass(std::string_view cls) {
  if (!available_) throw AndroidException("no Android side attached");
  ++open_handles_;
  return ClassHandle(this, std::string(cls));
}

AndroidSide::ClassHandle::~ClassHandle() {
  // Moving a handle nulls side_ in the source, so one OpenClass leads to one release however often
  // the handle is moved.
  if (side_) ++side_->released_handles_;
}

JValue AndroidSide::ClassHandle::CallStatic(std::string_view method, std::span<const JValue> args,
                                            JType result) {
  // Takes the same route as a direct static call, journal and signature check included. A
  // moved-from handle has no side and must not be used.
  return side_->CallStatic(cls_, method, args, result);
}

JValue AndroidSide::ClassHandle::GetStatic(std::string_view field, JType type) {
  const std::string key = cls_ + "." + std::string(field);
  const auto it = side_->statics_.find(key);
  if (it == side_->statics_.end() || TypeOf(it->second) != type)
    throw AndroidException("NoSuchFieldError: " + key + " " + TypeName(type));
  return it->second;
}

void AndroidSide::SetStatic(std::string_view cls, std::string_view field, JValue value) {
  statics_[std::string(cls) + "." + std::string(field)] = std::move(value);
}

size_t AndroidSide::CallCount(std::string_view method) const {
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [&](const CallRecord& r) { return r.method == method; }));
}

void AndroidSide::InstallDefaultAnswers() {
  using T = JType;
  const std::string_view a = kActivity;
  // SDK facade.
  for (const char* m : {"initSDK", "login", "QuitGame", "CloudClinkStop", "GetAndroidPermissions"})
    On(a, m, {}, T::Void);
  On(a, "loginCustom", {T::String}, T::Void);
  On(a, "SharkPhone", {T::Int}, T::Void);
  On(a, "setScreenLayout", {T::Int, T::Int}, T::Void);
  On(a, "WeChatShare", {T::String, T::ByteArray}, T::Void);
  On(a, "RerOrarInit", {T::String}, T::String, [](auto) { return Str("{\"code\":0}"); });
  On(a, "GetLink", {T::String}, T::String, [](auto) { return Str("{\"port\":0,\"ip\":\"\"}"); });
  On(a, "CloudClinkStart", {T::String}, T::Int);
  On(a, "CloudClinkUserStart", {T::String, T::String}, T::Int);
  On(a, "CloudClinkGetLocalIp", {}, T::String, [](auto) { return Str("127.0.0.1"); });
  On(a, "GetAndroidPhone", {}, T::String);
  On(a, "CopyTextToClipboard", {T::String}, T::Void, [this](std::span<const JValue> args) {
    // Invoke has already matched the arguments against the signature, so args[0] exists and holds
    // a string; a Java null is stored as empty text.
    const auto& s = std::get<std::optional<std::string>>(args[0]);
    clipboard_ = s.value_or("");
    return JValue{};
  });
  On(a, "GetTextFromClipboard", {}, T::String, [this](auto) { return Str(clipboard_); });
  // Static on the activity's class.
  On("com.fishhost.HostActivity", "GetFreeDiskSpace", {}, T::Long,
     [](auto) { return JValue{int64_t{1} << 30}; });
  // Device services.
  for (const char* m : {"GetDeviceInfo", "GetMACAddress", "GetWeixinInvitedContent", "getGlobalConfig"})
    On(a, m, {}, T::String);
  On(a, "CheckHasInstallAPK", {T::String}, T::Int);
  On(a, "LauchApp", {T::String, T::String}, T::Void);
  for (const char* m : {"InstallAPK", "PhoneCall", "SetWeixinInvitedContent"})
    On(a, m, {T::String}, T::Void);
  On(a, "IsGPSOpen", {}, T::Boolean);
  On(a, "AWSStart", {T::String}, T::Int);
  On(a, "AWSStop", {}, T::Int);
  const std::string push = "com.zentrask.extension.sdk.IPushUtils";
  On(push, "init", {T::Object}, T::Void);
  On(push, "enableDebug", {T::Object, T::Boolean}, T::Void);
  for (const char* m : {"setAlias", "addTag", "deleteTag"}) On(push, m, {T::Object, T::String}, T::Void);
  On(push, "deleteAlias", {T::Object}, T::Void);
  On("com.zentrask.extension.sdk.SDKTools", "initGVoice", {T::Object}, T::Void);
  On("com.quarn.pelmit.task.QP2GAME", "WXCALL", {T::String, T::Boolean}, T::Void);
  // WeChat requests (login, shares) as JSON.
  On(a, "WeiXin", {T::String}, T::Void);
}

void AndroidSide::ApplySettings(const nlohmann::json& answers) {
  if (!answers.is_object()) {
    LogProblem("android settings: expected an object of method answers; ignored");
    return;
  }
  for (const auto& [name, spec] : answers.items()) {
    // A bare name means an activity method, so "login" and "activity.login" reach the same entry.
    std::string key = name.find('.') == std::string::npos ? Key(kActivity, name) : name;
    auto it = methods_.find(key);
    // Settings carry no argument types, so they cannot introduce a method, only change the answer
    // of a registered one.
    if (it == methods_.end()) {
      LogProblem("android settings: unknown method \"" + name + "\"; ignored");
      continue;
    }
    Method& m = it->second;
    // Starting from the default keeps the result correctly typed when the spec gives only "throw"
    // or "messages".
    JValue result = DefaultOf(m.result);
    std::string throw_text;
    std::vector<AndroidMessage> messages;
    bool ok = true;
    // An object with none of these keys goes to the plain-result branch, where FromJson refuses it
    // for every type.
    if (spec.is_object() && (spec.contains("result") || spec.contains("throw") || spec.contains("messages"))) {
      if (spec.contains("result")) ok = FromJson(spec["result"], m.result, &result);
      if (ok && spec.contains("throw")) {
        ok = spec["throw"].is_string();
        if (ok) throw_text = spec["throw"].get<std::string>();
      }
      if (ok && spec.contains("messages")) {
        ok = spec["messages"].is_array();
        for (const auto& msg : ok ? spec["messages"] : nlohmann::json::array()) {
          // A missing key reads as JSON null and fails the string test. One bad message rejects
          // the whole entry, including its result.
          if (!msg.is_object() || !msg.value("object", nlohmann::json()).is_string() ||
              !msg.value("method", nlohmann::json()).is_string()) {
            ok = false;
            break;
          }
          messages.push_back({msg["object"].get<std::string>(), msg["method"].get<std::string>(),
                              msg.value("text", std::string())});
        }
      }
    } else {
      ok = FromJson(spec, m.result, &result);
    }
    // Nothing has been written to m up to here, so a refused entry keeps its previous handler.
    if (!ok) {
      LogProblem("android settings: wrong value for \"" + name + "\"; ignored");
      continue;
    }
    // Copies are captured because the handler outlives this loop. Messages are queued before the
    // throw, so a call can fail and still send them; an empty "throw" text counts as no throw.
    m.handler = [this, result, throw_text, messages](std::span<const JValue>) -> JValue {
      for (const auto& msg : messages) Post(msg.object, msg.method, msg.text);
      if (!throw_text.empty()) throw AndroidException(throw_text);
      return result;
    };
  }
}

void AndroidSide::Post(std::string object, std::string method, std::string text) {
  PostAfterFrames(0, std::move(object), std::move(method), std::move(text));
}

void AndroidSide::PostAfterFrames(int frames, std::string object, std::string method,
                                  std::string text) {
  std::lock_guard lock(queue_mutex_);
  // Negative delays become 0, which means the next delivery. With 2, the first two deliveries
  // count down to 1 and 0, and the third hands the message over.
  queue_.push_back({std::max(frames, 0), {std::move(object), std::move(method), std::move(text)}});
}

size_t AndroidSide::PendingMessages() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

void AndroidSide::DeliverMessages(const std::function<void(const AndroidMessage&)>& deliver) {
  std::vector<AndroidMessage> due;
  {
    std::lock_guard lock(queue_mutex_);
    // Splitting into two lists keeps the posting order both among due messages and among those
    // still waiting.
    std::vector<Delayed> later;
    for (auto& d : queue_) {
      if (d.frames <= 0) {
        due.push_back(std::move(d.message));
      } else {
        --d.frames;
        later.push_back(std::move(d));
      }
    }
    queue_ = std::move(later);
  }
  // Runs with the mutex released, because a callback may post again and would otherwise deadlock.
  // Such a message lands in queue_, not in due, and waits for the next call.
  for (const auto& m : due) deliver(m);
}

}  // namespace engine::android
