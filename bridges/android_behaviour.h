#pragma once
// Base of a component that talks to one Android class: the last one created is `instance`, and
// each call opens a handle to the class, makes one static call and releases the handle (also
// when the call fails; the failure reaches the caller).

#include <span>
#include <string>
#include <string_view>

#include "engine/android/android_side.h"
#include "engine/core/behaviour.h"

template <class T>
class AndroidBehaviour : public engine::Behaviour {
 public:
  // The last one created, null once it is destroyed.
  static T* instance() { return static_cast<T*>(instance_.get()); }

  virtual std::string javaClassName() const = 0;

  void CallStatic(std::string_view method, std::span<const engine::android::JValue> args) const {
    Open().CallStatic(method, args, engine::android::JType::Void);
  }
  engine::android::JValue CallStatic(std::string_view method, std::span<const engine::android::JValue> args,
                                     engine::android::JType result) const {
    return Open().CallStatic(method, args, result);
  }
  engine::android::JValue GetStatic(std::string_view field, engine::android::JType type) const {
    return Open().GetStatic(field, type);
  }

 protected:
  AndroidBehaviour() { instance_ = engine::Ref<engine::Object>(this); }

 private:
  engine::android::AndroidSide::ClassHandle Open() const {
    return engine::android::AndroidSide::Get().OpenClass(javaClassName());
  }
  static inline engine::Ref<engine::Object> instance_;
};
