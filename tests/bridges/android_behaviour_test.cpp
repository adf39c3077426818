// The Android-class base of the WeChat receiver: the last instance, one handle per call released
// also on failure, static fields and the login request through the class's static entry.
#include <gtest/gtest.h>

#include "bridges/qpwx.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"

namespace {

using engine::android::AndroidException;
using engine::android::AndroidSide;
using engine::android::JType;
using engine::android::JValue;
using engine::android::Str;

constexpr const char* kClass = "com.quarn.pelmit.task.QP2GAME";

// The Android side is one object shared by the whole test program, so it is reset before each
// test; otherwise recorded calls, handlers and handle counts would carry over.
class AndroidClassBase : public ::testing::Test {
 protected:
  void SetUp() override { AndroidSide::Get().Reset(); }
  engine::TestRuntime rt;
};

TEST_F(AndroidClassBase, LastInstanceMakesEachCallOnAFreshHandle) {
  auto& side = AndroidSide::Get();
  // This call fails before it reaches the Android side: neither the single recorded call nor the
  // handle count below includes it.
  EXPECT_THROW(QPWX::Game2Java("WXCALL", "Login", false), std::runtime_error);  // no instance yet
  auto* first = engine::SceneObject::Create("A")->AddComponent<QPWX>();
  auto* second = engine::SceneObject::Create("B")->AddComponent<QPWX>();
  EXPECT_EQ(QPWX::instance(), second);
  EXPECT_EQ(first->javaClassName(), kClass);

  second->Plugins();
  ASSERT_EQ(side.Calls().size(), 1u);
  EXPECT_EQ(side.Calls()[0].target, kClass);
  EXPECT_EQ(side.Calls()[0].method, "WXCALL");
  EXPECT_EQ(std::get<std::optional<std::string>>(side.Calls()[0].args[0]), "Login");
  EXPECT_EQ(std::get<bool>(side.Calls()[0].args[1]), false);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Info, "插件开始调用"));

  // Goes through the first object although the second is the current instance: calls on an object
  // don't depend on which one came last.
  side.On(kClass, "version", {}, JType::Int, [](auto) { return JValue(4); });
  EXPECT_EQ(std::get<int32_t>(first->CallStatic("version", {}, JType::Int)), 4);
  side.SetStatic(kClass, "channel", Str("store"));
  EXPECT_EQ(std::get<std::optional<std::string>>(first->GetStatic("channel", JType::String)), "store");
  // Failures reach the caller and the handle is released all the same.
  EXPECT_THROW(first->GetStatic("channel", JType::Int), AndroidException);
  EXPECT_THROW(first->GetStatic("missing", JType::String), AndroidException);
  side.On(kClass, "WXCALL", {JType::String, JType::Boolean}, JType::Void,
          [](auto) -> JValue { throw AndroidException("wx down"); });
  EXPECT_THROW(QPWX::Game2Java("WXCALL", "Login", true), AndroidException);
  // Six handles: one for Plugins, one for the version call, three for the static field reads, of
  // which two fail, and one for the login call whose handler throws.
  EXPECT_EQ(side.OpenHandles(), 6u);
  EXPECT_EQ(side.ReleasedHandles(), 6u);

  engine::Object::DestroyImmediate(second);
  // The first object is still alive but does not become the instance again, so the static entry
  // fails as it did at the start.
  EXPECT_EQ(QPWX::instance(), nullptr);
  EXPECT_THROW(QPWX::Game2Java("WXCALL", "Login", false), std::runtime_error);
}

}  // namespace
