/*
 * Checks both directions between SDKWrapper and the Android side, with AndroidSide playing the
 * Java activity. Calls go out through the wrapper, which needs its Init first, and answers come
 * back as named messages to the "(sdk_callback)" object, where SDKCallback passes them to the
 * handlers set on the wrapper. Many checks read the captured log, because secrets must reach the
 * handlers but stay out of the log. The last test reads login results directly, without the
 * wrapper.
 */
#include "bridges/sdk_wrapper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "engine/core/behaviour.h"
#include "bridges/native.h"
#include "bridges/sdk_callback.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"

namespace VelmarSDK {
namespace {

using engine::android::AndroidException;
using engine::android::AndroidSide;

// The wrapper, the activity reference and the Android side outlive a test, so they are reset
// before each one. The runtime is a member and is therefore new for each test.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AndroidSide::Get().Reset();
    // Assigning a fresh wrapper also drops the handlers, which capture locals of the previous test
    // by reference.
    SDKWrapper::Instance() = SDKWrapper();
    Native::m_JavaActivity.reset();
  }
  // The step hands the message over, so the effects can be checked as soon as this returns. Each
  // test that uses it calls Init beforehand.
  void Deliver(const std::string& method, const std::string& text = "") {
    rt.PostMessage("(sdk_callback)", method, text);
    rt.Step();
  }
  engine::TestRuntime rt;
};

TEST_F(SdkTest, ForwardersFailBeforeInitAndReachTheActivityAfter) {
  auto& sdk = SDKWrapper::Instance();
  // The flag is already true on a fresh wrapper, so it does not show that Init has run. It turns
  // false when OnInitFailed arrives.
  EXPECT_TRUE(sdk.isInit);
  EXPECT_THROW(sdk.CopyClipboard(std::string("x")), std::runtime_error);
  EXPECT_THROW(sdk.PasteClipboard(), std::runtime_error);

  Native::Init();
  sdk.Init();
  EXPECT_EQ(AndroidSide::Get().CallCount("initSDK"), 1u);
  sdk.CopyClipboard(std::string("邀请码 42"));
  // The text comes back through the fake clipboard, which shows that non-ASCII text survives both
  // crossings.
  EXPECT_EQ(sdk.PasteClipboard().value_or(""), "邀请码 42");
  sdk.GetAndroidPermissions();
  sdk.QuitGame();
  EXPECT_EQ(AndroidSide::Get().CallCount("GetAndroidPermissions"), 1u);
  EXPECT_EQ(AndroidSide::Get().CallCount("QuitGame"), 1u);
}

// A Java exception inside initSDK stops at Init and becomes an error line, so a caller cannot
// learn of the failure from an exception.
TEST_F(SdkTest, InitSdkFailureIsLoggedNotRaised) {
  AndroidSide::Get().ApplySettings(nlohmann::json::parse(R"({"initSDK": {"throw": "sdk down"}})"));
  EXPECT_NO_THROW(SDKWrapper::Instance().Init());
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "sdk down"));
}

TEST_F(SdkTest, FreshCallsRaiseAndCachedCallsOnlyLog) {
  auto& sdk = SDKWrapper::Instance();
  sdk.Init();
  // Removing the activity after Init separates the two kinds of call. CopyClipboard asks for the
  // current activity and raises, SharkPhone uses the one it already holds, and GetFreeDiskSpace
  // logs the failure and answers "-1".
  AndroidSide::Get().ClearActivity();
  EXPECT_THROW(sdk.CopyClipboard(std::string("x")), AndroidException);
  EXPECT_NO_THROW(sdk.SharkPhone(2));  // cached: goes to the activity read at Init
  EXPECT_EQ(sdk.GetFreeDiskSpace(), "-1");
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "获取安卓硬盘空间失败："));
}

// A failed Init does not block a later one: once an activity exists, the same call succeeds.
TEST_F(SdkTest, NativeInitNeedsAnActivity) {
  AndroidSide::Get().ClearActivity();
  EXPECT_THROW(Native::Init(), AndroidException);
  AndroidSide::Get().SetActivity();
  Native::Init();
  EXPECT_TRUE(Native::m_JavaActivity);
}

TEST_F(SdkTest, MessagesReachTheScriptCallbacksSetAtAnyTime) {
  auto& sdk = SDKWrapper::Instance();
  sdk.Init();
  SDKLoginResultPtr got;
  int logouts = 0;
  // The handlers are set after Init on purpose, since they are looked up when a message arrives
  // and not when the receiver is set up.
  sdk.OnAuthSuccess = [&](const SDKLoginResultPtr& r) { got = r; };
  sdk.OnSDKLogout = [&] { ++logouts; };
  // The id arrives as the number 12 and is read as the text "12". The wrapper keeps the same
  // object that the handler receives, not a copy.
  Deliver("OnAuthSuc", R"({"userID": 12, "isSuc": true, "token": "secret-token"})");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->userID.value_or(""), "12");
  EXPECT_TRUE(got->isSuc);
  EXPECT_EQ(sdk.LoginResult, got);
  EXPECT_FALSE(rt.log().Contains("secret-token"));

  Deliver("OnAuthSuc", R"({"token": null})");  // unreadable: fresh failed result, old one kept
  EXPECT_FALSE(got->isSuc);
  EXPECT_NE(sdk.LoginResult, got);

  // A user switch runs the logout handler as well, so these two messages bring the count to 2.
  Deliver("OnSDKSwitchUser");
  Deliver("OnSDKLogout");
  EXPECT_EQ(logouts, 2);
  // With no handler set, the message is still logged and nothing is called.
  sdk.OnSDKLogout = nullptr;
  Deliver("OnSDKLogout");
  EXPECT_EQ(logouts, 2);
  EXPECT_TRUE(rt.log().Contains("sdk callback->OnSDKLogout"));

  Deliver("OnInitFailed", "no network");
  EXPECT_FALSE(sdk.isInit);
  EXPECT_TRUE(rt.log().Contains("sdk callback->OnInitFailed.msg[no network]"));
}

TEST_F(SdkTest, RelayedTextsKeepTheirSecretsOutOfTheLog) {
  auto& sdk = SDKWrapper::Instance();
  sdk.Init();
  std::vector<std::string> codes;
  sdk.OnAuthGetCodeSuccess = [&](const std::string& c) { codes.push_back(c); };
  Deliver("OnAuthGetCode", "auth-code-9f3");
  EXPECT_EQ(codes, (std::vector<std::string>{"auth-code-9f3"}));  // the callback gets it whole
  // A bare code has no keys to mask by, so only its length is logged, 13 characters here. In the
  // JSON below, the values of "sign" and "payToken" are masked and the order id stays readable.
  EXPECT_TRUE(rt.log().Contains("sdk callback->OnAuthGetCode.msg[length 13]"));
  Deliver("OnPaySuccessed", R"({"order":"o-1","sign":"pay-sign-77","payToken":"pt-5"})");
  EXPECT_TRUE(rt.log().Contains(R"(sdk callback->OnPaySuccessed.msg[{"order":"o-1","sign":"***","payToken":"***"}])"));
  for (const char* secret : {"auth-code-9f3", "pay-sign-77", "pt-5"}) EXPECT_FALSE(rt.log().Contains(secret)) << secret;
}

TEST_F(SdkTest, AReceiverAlreadyInTheSceneHandlesEachMessageOnce) {
  // The receiver exists before Init, which must adopt it. A second receiver under the same name
  // would handle the message again, giving two calls and two Info lines.
  engine::SceneObject* holder = engine::SceneObject::Create("(sdk_callback)");
  SDKCallback* placed = holder->AddComponent<SDKCallback>();
  auto& sdk = SDKWrapper::Instance();
  sdk.Init();
  EXPECT_EQ(&SDKCallback::Instance(), placed);
  int pays = 0;
  sdk.OnPayFailedEvt = [&](const std::string&) { ++pays; };
  Deliver("OnPayFailed", "e1");
  EXPECT_EQ(pays, 1);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Info), 1u);
}

// Each secret has its own number, so a failure shows which call or message leaked it.
TEST_F(SdkTest, NoMarkerSecretReachesTheLogOnAnyPath) {
  auto& sdk = SDKWrapper::Instance();
  sdk.Init();
  sdk.OnAuthSuccess = [](const SDKLoginResultPtr&) {};
  // Answers that carry secrets, then the same calls failing.
  AndroidSide::Get().ApplySettings(nlohmann::json::parse(
      R"({"GetAndroidPhone": "SECRET-phone-1", "RerOrarInit": "{\"key\":\"SECRET-ak-2\"}", "GetLink": "SECRET-link-3"})"));
  const std::string json = R"({"key":"SECRET-ak-4","token":"SECRET-tok-5"})";
  const std::function<void()> calls[] = {
      [&] { sdk.loginCustom(std::string("SECRET-custom-6")); },
      [&] { sdk.CloudClinkStart(std::string("SECRET-clink-7")); },
      [&] { sdk.CloudClinkUserStart(std::string("SECRET-clink-8"), std::string("u")); },
      [&] { sdk.RerOrarInit(json); },
      [&] { sdk.GetLink(json); },
      [&] { sdk.GetAndroidPhone(); },
      [&] { sdk.WeChatShare(json, {1, 2}); },
  };
  for (const auto& call : calls) call();
  nlohmann::json throwing;
  for (const char* m : {"loginCustom", "CloudClinkStart", "CloudClinkUserStart", "RerOrarInit", "GetLink",
                        "GetAndroidPhone", "WeChatShare"})
    throwing[m] = {{"throw", "failed"}};
  AndroidSide::Get().ApplySettings(throwing);
  // The same calls run again with the Java side throwing. Some raise and others only log; both are
  // accepted, because only the log text matters here.
  for (const auto& call : calls) {
    try {
      call();
    } catch (const AndroidException&) {
    }
  }
  const std::pair<const char*, const char*> messages[] = {
      {"OnAuthSuc", R"({"userID":"1","token":"SECRET-tok-9"})"},
      {"OnAuthSuc", R"({"token":"SECRET-tok-10", broken)"},
      {"OnAuthGetCode", "SECRET-code-11"},
      {"OnAuthGetCodeErr", R"({"code":"SECRET-code-12"})"},
      {"OnLoginSuccessed", R"({"token":"SECRET-tok-13"})"},
      {"OnPaySuccessed", R"({"sign":"SECRET-sign-14"})"},
      {"OnSDKCallback", R"({"accessKey":"SECRET-ak-15"})"},
      {"OnInitFailed", R"({"secret":"SECRET-16"})"},
  };
  for (const auto& m : messages) Deliver(m.first, m.second);
  // An answer that was ignored would never have carried its secret into the code under test, and
  // the check below would then pass without proving anything.
  EXPECT_FALSE(rt.log().Contains("ignored"));  // every answer above was taken
  for (const auto& r : rt.log().records()) EXPECT_EQ(r.message.find("SECRET"), std::string::npos) << r.message;
}

TEST(SdkLoginResult, Reading) {
  struct Case {
    const char* json;
    bool ok;
    bool isSuc;
    bool isSwitch;
  };
  // A flag may be a JSON boolean or the text "true" in any case with spaces around it. A number in
  // a flag or a null token refuses the whole result, while an absent flag reads as false.
  const Case cases[] = {
      {R"({"userID": 12, "isSuc": true})", true, true, false},
      {R"({"isSwitchAccount": "TRUE", "isSuc": " true "})", true, true, true},
      {R"({"isSuc": 1})", false, false, false},
      {R"({"token": null})", false, false, false},
      {R"([1, 2])", false, false, false},
      {"not json", false, false, false},
      {R"({"userName": "a"})", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = SDKCallback::ReadLoginResult(c.json);
    ASSERT_EQ(r.has_value(), c.ok);
    if (!r) continue;
    EXPECT_EQ(r->isSuc, c.isSuc);
    EXPECT_EQ(r->isSwitchAccount, c.isSwitch);
  }
}

}  // namespace
}  // namespace VelmarSDK
