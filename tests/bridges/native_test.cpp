// Device services as the scripts call them, answered by the simulated Android side.
#include <gtest/gtest.h>

#include "bridges/bridges_lua.h"
#include "bridges/native.h"
#include "engine/android/android_side.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"

namespace {

using engine::android::AndroidException;
using engine::android::AndroidSide;
using engine::android::JType;
using engine::android::JValue;
using engine::android::kActivity;
using engine::android::Str;
using engine::lua::LuaVm;

// Script calls go through a fresh Lua VM with the Native and ClinkSDKForGame tables registered,
// and the simulated Android side answers them. That side and the activity handle are process-wide,
// so each test starts with both reset, in the state before Native::Init. A test that needs the
// activity has to call Init itself.
class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AndroidSide::Get().Reset();
    Native::m_JavaActivity.reset();
    engine::lua::Registry r(&vm);
    bridges::RegisterNativeLua(r);
    bridges::RegisterClinkSDKForGameLua(r);
  }
  void TearDown() override { Native::m_JavaActivity.reset(); }
  // Stages the text the activity hands back as its config. The handler runs after this function
  // has returned, so it holds its own copy of the text. A later call takes the place of the
  // earlier answer, which the table test relies on.
  void AnswerConfig(std::string text) {
    AndroidSide::Get().On(kActivity, "getGlobalConfig", {}, JType::String,
                          [text](auto) { return Str(text); });
  }
  // Evaluates one Lua expression. The tostring wrapper turns numbers, booleans and nil into text,
  // so true comes back as "true". An empty string can mean either an empty Lua string or no
  // result.
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return !res.empty() && res.front().is<std::string>() ? std::get<std::string>(res.front().v) : "";
  }
  // Declared before the VM, so the VM is destroyed first and the runtime outlives it.
  engine::TestRuntime rt;
  LuaVm vm;
};

TEST_F(NativeTest, GlobalConfigAppKeyTable) {
  // One Init serves the whole table; without the activity the lookup would answer "" and log a
  // line, as the next test shows.
  Native::Init();
  struct Case {
    const char* config;
    const char* key;
  } cases[] = {
      {"a=1\nVelmar_APPKEY=k1\nVelmar_APPKEY=k2", "k1"},     // the first match wins
      {"x=1\nmyVelmar_APPKEY_v2=long\n", "long"},           // a longer key containing it
      {"name=Velmar_APPKEY\n", ""},                         // only in the value: no match
      {"Velmar_APPKEY=abc==\n", "abc"},                     // cut at the second "="
      {"Velmar_APPKEY=k\r\nz=1", "k\r"},                    // a carriage return stays
      {"", ""},                                             // no line at all
      {"\n\nVelmar_APPKEY=late", "late"},                   // empty lines count as lines
  };
  for (const auto& c : cases) {
    AnswerConfig(c.config);
    EXPECT_EQ(Native::GetGlobalConfig(), c.key) << c.config;
  }
  // A config with no matching key answers "" but is not a failure, so even those rows leave the
  // log empty.
  EXPECT_EQ(rt.log().Count(), 0u);
}

TEST_F(NativeTest, GlobalConfigFailuresAnswerEmptyAndLogWithoutTheConfig) {
  // Neither of these two lines may turn up in the log: the checks at the end look for the text of
  // both.
  AnswerConfig("secret-before\nVelmar_APPKEY_without_value\n");
  EXPECT_EQ(Eval("Native.GetGlobalConfig()"), "");  // before Init: no activity
  // Each failure adds exactly one log line, so the count goes from 1 here to 2 after the malformed
  // line.
  EXPECT_EQ(rt.log().Count(), 1u);
  Native::Init();
  EXPECT_EQ(Eval("Native.GetGlobalConfig()"), "");  // a matching line without "="
  EXPECT_EQ(rt.log().Count(), 2u);
  EXPECT_TRUE(rt.log().Contains("----解析异常 VelmarAppkey----matching line has no '='"));
  AndroidSide::Get().On(kActivity, "getGlobalConfig", {}, JType::String,
                        [](auto) -> JValue { throw AndroidException("config unreadable"); });
  // The Android exception stops inside GetGlobalConfig: the script gets "" and the reason goes to
  // the log, unlike the calls in the next test, whose errors reach the script.
  EXPECT_EQ(Eval("Native.GetGlobalConfig()"), "");
  EXPECT_TRUE(rt.log().Contains("----解析异常 VelmarAppkey----config unreadable"));
  EXPECT_FALSE(rt.log().Contains("secret-before"));
  EXPECT_FALSE(rt.log().Contains("Velmar_APPKEY_without_value"));
}

// Covers calls on the activity itself as well as the push and voice calls that take it as an
// argument. Both kinds have to refuse while there is no activity.
TEST_F(NativeTest, CallsBeforeInitFailInTheScript) {
  for (const char* call : {"Native.GetDeviceInfo()", "Native.PushInit()", "Native.PushSetAlias('a')",
                           "Native.GameVoiceInit()", "Native.IsGPSOpen()"}) {
    EXPECT_THROW(
        {
          try {
            vm.DoString(call);
          } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("Native.Init has not run"), std::string::npos) << call;
            // EXPECT_THROW checks only the exception type, so the text is checked here and the
            // exception is thrown on for the macro to see.
            throw;
          }
        },
        std::exception)
        << call;
  }
  // The refusal comes before the bridge reaches Android, so no call is recorded and no handle is
  // opened that would need releasing.
  EXPECT_EQ(AndroidSide::Get().Calls().size(), 0u);
  EXPECT_EQ(AndroidSide::Get().OpenHandles(), 0u);
}

TEST_F(NativeTest, ActivityCallsAndPushJournal) {
  auto& side = AndroidSide::Get();
  side.On(kActivity, "GetDeviceInfo", {}, JType::String, [](auto) { return Str("phone-x"); });
  // Answers 1 only for "pkg". A Java string argument arrives as an optional, so a null would
  // compare unequal and give 0.
  side.On(kActivity, "CheckHasInstallAPK", {JType::String}, JType::Int,
          [](std::span<const JValue> a) { return JValue(std::get<std::optional<std::string>>(a[0]) == "pkg" ? 1 : 0); });
  side.On(kActivity, "IsGPSOpen", {}, JType::Boolean, [](auto) { return JValue(true); });
  Native::Init();
  EXPECT_EQ(Eval("Native.GetDeviceInfo()"), "phone-x");
  EXPECT_EQ(Eval("Native.CheckHasInstallAPK('pkg')"), "1");
  EXPECT_EQ(Eval("Native.CheckHasInstallAPK('other')"), "0");
  EXPECT_EQ(Eval("Native.IsGPSOpen()"), "true");
  // The test stages no answer for these two, so they must go through without one.
  vm.DoString("Native.LauchApp('p', 'c'); Native.SetWeixinInvitedContent('s')");
  EXPECT_EQ(side.CallCount("LauchApp"), 1u);

  // Empties the journal so that the indices below follow the order of the script: 0 is PushInit, 2
  // is PushSetAlias and 6 is GameVoiceInit.
  side.ClearCalls();
  vm.DoString("Native.PushInit(); Native.PushEnableDebug(true); Native.PushSetAlias('al'); "
              "Native.PushDeleteAlias(); Native.PushAddTag('t'); Native.PushDeleteTag('t'); Native.GameVoiceInit()");
  ASSERT_EQ(side.Calls().size(), 7u);
  for (const auto& call : side.Calls()) {
    // An assertion rather than an expectation, because the next line reads the first argument and
    // needs it to exist.
    ASSERT_FALSE(call.args.empty()) << call.method;
    EXPECT_EQ(std::get<engine::android::JObjectRef>(call.args[0]), Native::m_JavaActivity) << call.method;
  }
  EXPECT_EQ(side.Calls()[6].target, "com.zentrask.extension.sdk.SDKTools");
  EXPECT_EQ(side.Calls()[2].target, "com.zentrask.extension.sdk.IPushUtils");
  // OpenHandles is a running total of handles opened, not of those still open: seven calls open
  // seven, and the equal release count shows that none is left.
  EXPECT_EQ(side.OpenHandles(), 7u);
  EXPECT_EQ(side.ReleasedHandles(), 7u);

  // An Android failure reaches the script with its text; the handle is still released.
  side.On("com.zentrask.extension.sdk.IPushUtils", "addTag", {JType::Object, JType::String}, JType::Void,
          [](auto) -> JValue { throw AndroidException("push down"); });
  EXPECT_THROW(vm.DoString("Native.PushAddTag('t')"), std::exception);
  EXPECT_EQ(side.OpenHandles(), side.ReleasedHandles());
}

// Init is not called here, yet none of these operations throws: they return before needing the
// activity, touch nothing on the Android side and log nothing.
TEST_F(NativeTest, DoNothingOperations) {
  EXPECT_EQ(Eval("Native.CalculateLineDistance(1, 2, 3, 4)"), "0");
  vm.DoString("Native.SetAliPayInfo('a', 'b', 'c'); Native.RequestAlixPay('a', 'b', 'c', 1.5, 'u'); "
              "Native.SetLocationInterval(100); Native.StartLocation()");
  EXPECT_EQ(AndroidSide::Get().Calls().size(), 0u);
  EXPECT_EQ(rt.log().Count(), 0u);
}

TEST_F(NativeTest, ShieldStartAnswersCodeAndSystemName) {
  auto& side = AndroidSide::Get();
  side.On(kActivity, "AWSStart", {JType::String}, JType::Int, [](auto) { return JValue(7); });
  side.On(kActivity, "AWSStop", {}, JType::Int, [](auto) { return JValue(3); });
  // The C++ out parameter becomes a second Lua result, and the '' passed for it is only a
  // placeholder. Both results go into globals because each Eval runs as a separate chunk.
  vm.DoString("code, name = ClinkSDKForGame.Start('shield-key', '')");
  EXPECT_EQ(Eval("code"), "7");
  EXPECT_EQ(Eval("name"), "android");
  EXPECT_EQ(Eval("ClinkSDKForGame.Stop()"), "3");
  EXPECT_TRUE(rt.log().Contains("执行完高防code:7时间："));
  EXPECT_TRUE(rt.log().Contains("高防执行关闭！"));
  EXPECT_FALSE(rt.log().Contains("shield-key"));

  side.On(kActivity, "AWSStart", {JType::String}, JType::Int,
          [](auto) -> JValue { throw AndroidException("shield refused"); });
  std::string sysName;
  EXPECT_THROW(ClinkSDKForGame::Start("k", sysName), AndroidException);
  // The string started empty, so "unknown" shows that Start writes the out parameter even when the
  // Android call throws.
  EXPECT_EQ(sysName, "unknown");
  try {
    vm.DoString("ClinkSDKForGame.Start('k', '')");
    ADD_FAILURE() << "no Lua error";
  } catch (const std::exception& e) {
    // The same failure seen from Lua: the Android text has to survive inside the script error, not
    // just the fact that something failed.
    EXPECT_NE(std::string(e.what()).find("shield refused"), std::string::npos) << e.what();
  }
}

}  // namespace
