// The facade as the scripts see it: callbacks set from Lua, errors reaching Lua.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridges/bridges_lua.h"
#include "bridges/native.h"
#include "bridges/sdk_wrapper.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"

namespace VelmarSDK {
namespace {

using engine::android::AndroidSide;
using engine::lua::LuaVm;

std::string Text(const engine::lua::ValueList& res) {
  return !res.empty() && res.front().is<std::string>() ? std::get<std::string>(res.front().v) : "";
}

// Joins the three sides of the facade: Lua callbacks, the SDKWrapper singleton and messages posted
// by the simulated Android side. The singleton, the activity handle and the delegate factory
// outlive a test, so SetUp resets all three.
class SdkLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AndroidSide::Get().Reset();
    SDKWrapper::Instance() = SDKWrapper();
    Native::m_JavaActivity.reset();
    engine::lua::DelegateFactory::Clear();
    bridges::RegisterSdkDelegateTypes();
    // Android messages reach the scene between frames, as the host delivers them.
    rt.AddHook(engine::FramePhase::Input, [] {
      AndroidSide::Get().DeliverMessages([](const engine::android::AndroidMessage& m) {
        // A message for an object that is not in the scene is dropped.
        if (engine::SceneObject* o = engine::SceneObject::Find(m.object)) o->SendMessage(m.method, m.text);
      });
    });
    engine::lua::Registry r(&vm);
    r.Module("VelmarSDK", [](engine::lua::Registry& m) { bridges::RegisterVelmarSDKLua(m); });
  }
  void TearDown() override {
    SDKWrapper::Instance() = SDKWrapper();  // drops the Lua callbacks before the VM goes
    engine::lua::DelegateFactory::Clear();
  }
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return Text(res);
  }
  engine::TestRuntime rt;
  LuaVm vm;
};

TEST_F(SdkLuaTest, AuthorisationSuccessReachesTheScriptAfterOneFrame) {
  // Callbacks are set both as plain Lua functions and through an explicit SDKSwitchLoginHandler;
  // either form has to work.
  vm.DoString(R"(
    local w = VelmarSDK.SDKWrapper.Instance
    w:Init()
    got, switched, codes = nil, 0, {}
    w.OnAuthSuccess = function(r) got = r.userID end
    w.OnSwitchLogin = VelmarSDK.SDKSwitchLoginHandler(function(r) switched = switched + 1 end)
    w.OnAuthGetCodeSuccess = function(c) codes[#codes + 1] = c end
  )");
  // The user ID arrives here as a JSON number and further down as a string; both forms are
  // accepted.
  AndroidSide::Get().Post("(sdk_callback)", "OnAuthSuc", R"({"userID":12,"isSuc":true,"token":"tok-5"})");
  EXPECT_EQ(Eval("got"), "nil");  // delivered between frames
  rt.Step();
  EXPECT_EQ(Eval("got"), "12");
  EXPECT_EQ(Eval("VelmarSDK.SDKWrapper.Instance.LoginResult.userID"), "12");
  // The switch flag comes as the text "True" and sends this login to OnSwitchLogin instead of
  // OnAuthSuccess, which is why got still holds "12".
  AndroidSide::Get().Post("(sdk_callback)", "OnAuthSuc", R"({"isSwitchAccount":"True","userID":"13"})");
  AndroidSide::Get().Post("(sdk_callback)", "OnAuthGetCode", "code-1");
  rt.Step();
  EXPECT_EQ(Eval("switched"), "1");
  EXPECT_EQ(Eval("got"), "12");
  EXPECT_EQ(Eval("codes[1]"), "code-1");
  // Assigning nil removes the callback: the login of user 14 is still delivered, but the script's
  // variable does not change.
  vm.DoString("VelmarSDK.SDKWrapper.Instance.OnAuthSuccess = nil");
  AndroidSide::Get().Post("(sdk_callback)", "OnAuthSuc", R"({"userID":"14"})");
  rt.Step();
  EXPECT_EQ(Eval("got"), "12");
  // The token and the authorisation code pass through to the facade and scripts but must not be
  // written to the log.
  EXPECT_FALSE(rt.log().Contains("tok-5"));
  EXPECT_FALSE(rt.log().Contains("code-1"));
}

TEST_F(SdkLuaTest, AThrowingAndroidAnswerIsALuaErrorWithItsText) {
  vm.DoString("VelmarSDK.SDKWrapper.Instance:Init()");
  // Makes the simulated clipboard call throw, set up from JSON settings instead of a handler in
  // code.
  AndroidSide::Get().ApplySettings(nlohmann::json::parse(R"({"CopyTextToClipboard": {"throw": "clipboard is locked"}})"));
  // pcall keeps the error inside the script, and both of its results are joined into one string
  // because Text reads only the first value.
  auto res = vm.DoString(R"(
    local ok, err = pcall(function() VelmarSDK.SDKWrapper.Instance:CopyClipboard("x") end)
    return tostring(ok) .. "|" .. tostring(err))");
  ASSERT_FALSE(res.empty());
  // rfind with position 0 matches only at the start, so this tests for the prefix "false|".
  EXPECT_EQ(Text(res).rfind("false|", 0), 0u);
  EXPECT_NE(Text(res).find("clipboard is locked"), std::string::npos);
  // A facade without an implementation says so.
  res = vm.DoString(R"(
    local ok, err = pcall(function() VelmarSDK.SDKWrapper.New():Login() end)
    return tostring(err))");
  // A wrapper made with New has not gone through Init, so it has no implementation to pass Login
  // to.
  EXPECT_NE(Text(res).find("has not been initialised"), std::string::npos);
  // Java's form encoding writes a space as '+' and not as %20.
  EXPECT_EQ(Eval("VelmarSDK.SDKWrapper.Instance:UrlEncodeForJava('a b&c')"), "a+b%26c");
}

}  // namespace
}  // namespace VelmarSDK
