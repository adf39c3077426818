#pragma once
// The simulated Android side. The host calls host-activity methods and static methods of named
// classes by name with boxed arguments; every call is checked against a registered Java-style
// signature (a wrong name, count, box type or result type throws NoSuchMethodError, as a real
// interop would), answered by a handler or a default, and written to a journal. Answers can be
// overridden from the host settings ("android" key) and by tests. Messages back to named scene
// objects are queued from any thread and delivered on the main thread between frames.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/android/jvalue.h"

namespace engine::android {

// Target name of host-activity methods in registrations and in the journal.
inline constexpr std::string_view kActivity = "activity";

struct AndroidMessage {
  std::string object;
  std::string method;
  std::string text;
};

struct CallRecord {
  std::string target;  // kActivity or the class name
  const JObject* self = nullptr;
  std::string method;
  std::vector<JValue> args;
  JType result = JType::Void;
};

using AndroidHandler = std::function<JValue(std::span<const JValue> args)>;

class AndroidSide {
 public:
  AndroidSide();
  ~AndroidSide();

  // The process-wide side the bridges use.
  static AndroidSide& Get();

  // Whether an Android side is attached (the platform profile is android).
  bool Available() const { return available_; }
  void SetAvailable(bool available) { available_ = available; }

  // A new host activity object; cached holders of the old one keep calling the old object.
  JObjectRef SetActivity(std::string class_name = "com.fishhost.HostActivity");
  void ClearActivity();
  // Throws AndroidException when there is no activity or no Android side.
  JObjectRef CurrentActivity() const;

  JValue Call(const JObjectRef& self, std::string_view method, std::span<const JValue> args,
              JType result);
  JValue CallStatic(std::string_view cls, std::string_view method, std::span<const JValue> args,
                    JType result);
  std::string ClassOf(const JObjectRef& self) const;

  // Handles to Android classes are counted so that tests can see none leak.
  class ClassHandle {
   public:
    ClassHandle(AndroidSide* side, std::string cls) : side_(side), cls_(std::move(cls)) {}
    ClassHandle(ClassHandle&& o) noexcept : side_(o.side_), cls_(std::move(o.cls_)) { o.side_ = nullptr; }
    ClassHandle(const ClassHandle&) = delete;
    ClassHandle& operator=(const ClassHandle&) = delete;
    ~ClassHandle();
    JValue CallStatic(std::string_view method, std::span<const JValue> args, JType result);
    // A static field set with SetStatic; a missing one or another type throws NoSuchFieldError.
    JValue GetStatic(std::string_view field, JType type);
    const std::string& name() const { return cls_; }

   private:
    AndroidSide* side_;
    std::string cls_;
  };
  ClassHandle OpenClass(std::string_view cls);
  size_t OpenHandles() const { return open_handles_; }
  size_t ReleasedHandles() const { return released_handles_; }

  // Registers (or replaces) a method. `target` is kActivity or a class name; without a handler
  // the method answers the default of its result type.
  void On(std::string_view target, std::string_view method, std::vector<JType> args, JType result,
          AndroidHandler handler = {});
  // Sets a static field of an Android class.
  void SetStatic(std::string_view cls, std::string_view field, JValue value);
  // Registers every method the bridges call, with benign answers.
  void InstallDefaultAnswers();
  // Applies the "android" settings object: method name (or "Class.method") → a plain result,
  // or {"result": v, "throw": "text", "messages": [{"object", "method", "text"}]}. Problems are
  // reported one log line each and skipped.
  void ApplySettings(const nlohmann::json& answers);

  // Messages back to the host; safe from any thread.
  void Post(std::string object, std::string method, std::string text);
  void PostAfterFrames(int frames, std::string object, std::string method, std::string text);
  // Main thread, once per frame: delivers a snapshot of what is due, in order. Messages posted
  // while delivering wait for the next frame.
  void DeliverMessages(const std::function<void(const AndroidMessage&)>& deliver);
  size_t PendingMessages() const;

  const std::vector<CallRecord>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // Number of journal entries for a method name (any target).
  size_t CallCount(std::string_view method) const;

  // Clipboard text kept by the default clipboard answers.
  const std::string& clipboard() const { return clipboard_; }

  void Reset();  // back to a fresh side with the default answers

 private:
  struct Method {
    std::vector<JType> args;
    JType result = JType::Void;
    AndroidHandler handler;
  };
  JValue Invoke(std::string_view target, const JObject* self, std::string_view method,
                std::span<const JValue> args, JType result);

  bool available_ = true;
  JObjectRef activity_;
  std::map<std::string, Method, std::less<>> methods_;  // key: target + "." + method
  std::map<std::string, JValue, std::less<>> statics_;  // key: class + "." + field
  std::vector<CallRecord> calls_;
  std::string clipboard_;
  size_t open_handles_ = 0;
  size_t released_handles_ = 0;

  struct Delayed {
    int frames;
    AndroidMessage message;
  };
  mutable std::mutex queue_mutex_;
  std::vector<Delayed> queue_;
};

}  // namespace engine::android
