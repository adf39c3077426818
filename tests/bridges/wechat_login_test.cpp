// The WeChat login flow: the request to the activity, the answers as messages, the result in the
// scripts, the refresh token kept enciphered (one left in the clear moves over).
#include "bridges/wei_xin_utl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridges/qpwx.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/preference_store.h"
#include "framework/core/facade.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util.h"
#include "tests/temp_dir.h"

namespace {

using engine::android::AndroidSide;
using engine::android::JType;
using engine::android::JValue;
using framework::CryptoPrefs;
using framework::PlatformFacts;

// Each request to the activity is recorded in "sent", and the answers are posted to "QPWX" as
// messages. The platform facts, the preference store and the Lua manager are shared by the
// process, so TearDown has to undo them.
class WeChatLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = PlatformFacts::Current();
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir.path() / "root").string(),
                                                         (dir.path() / "pkg").string()));
    prefs.Open(dir.path() / "prefs.json");
    // CryptoPrefs is given a pointer to this fixture's store, so TearDown must detach it before
    // the member is destroyed.
    CryptoPrefs::UseStore(&prefs);
    AndroidSide::Get().Reset();
    AndroidSide::Get().On(engine::android::kActivity, "WeiXin", {JType::String}, JType::Void,
                          [this](std::span<const JValue> args) {
                            sent.push_back(std::get<std::optional<std::string>>(args[0]).value_or(""));
                            return JValue{};
                          });
    engine::SceneObject::Create("GameManager");
    framework::AppFacade::Instance().AddManager<framework::LuaManager>(framework::ManagerName::Lua);
    lua = framework::AppFacade::Instance().GetManager<framework::LuaManager>(framework::ManagerName::Lua);
    // The stubs record what the bridge calls. "got" stays nil until a login is reported, which the
    // test of bad answers relies on, and a share result is joined into one text such as
    // "Success1".
    lua->lua()->DoString(R"(
      got, shares, errs = nil, {}, {}
      Game = { OnWeiXinResponse = function(...) got = {...} end,
               OnWeiXinProcessErr = function(c) errs[#errs + 1] = c end }
      WeiXin = { OnShareCallBack = function(a, b) shares[#shares + 1] = a .. b end })");
    engine::SceneObject::Create("Bridge")->AddComponent<WeiXinUtl>();
    rt.Step();  // its start finds or makes "QPWX"
  }
  void TearDown() override {
    framework::AppFacade::Instance().RemoveManager(framework::ManagerName::Lua);
    CryptoPrefs::UseStore(nullptr);
    PlatformFacts::SetCurrent(saved);
  }
  // Going through tostring lets numbers, booleans and nil be compared as text, so an unset
  // variable reads as "nil" and not as an empty string.
  std::string Lua(const std::string& expr) {
    auto res = lua->lua()->DoString("return tostring(" + expr + ")");
    return !res.empty() && res.front().is<std::string>() ? std::get<std::string>(res.front().v) : "";
  }
  // Declared first so that it is destroyed last, after the preference store whose file lies in it.
  fhtest::TempDir dir{"fh_wechat"};
  PlatformFacts saved;
  engine::PreferenceStore prefs;
  engine::TestRuntime rt;
  framework::LuaManager* lua = nullptr;
  std::vector<std::string> sent;
};

TEST_F(WeChatLogin, DeliversTheLoginToTheScriptsAndMovesAPlainRefreshToken) {
  // Stored directly, past CryptoPrefs, to stand for a token that was left in the clear.
  prefs.SetString("Refresh_Token", "SECRET-old-refresh");
  WeiXinUtl::WeiXinLogin(2, false, true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"Type":"Login","Way":"","Url":"","Title":"","Text":"","Path":"","ReToken":"SECRET-old-refresh"})");
  // CryptoPrefs works on this same store, so the token being readable there while the plain key is
  // absent shows that it is kept under another name.
  EXPECT_FALSE(prefs.HasKey("Refresh_Token"));
  EXPECT_EQ(CryptoPrefs::GetString("Refresh_Token"), "SECRET-old-refresh");
  WeiXinUtl::WeiXinLogin(2, true, true);  // cleared: sent empty, kept stored
  EXPECT_EQ(nlohmann::json::parse(sent.back())["ReToken"], "");
  EXPECT_EQ(CryptoPrefs::GetString("Refresh_Token"), "SECRET-old-refresh");

  // The login needs both messages: the token message supplies got[2] and got[3], and the info
  // message the ids, name and picture in got[4] to got[7]. Both are posted before a single step,
  // and the 2 given to WeiXinLogin comes back as got[1].
  rt.PostMessage("QPWX", "gameToken", R"({"access_token":"SECRET-acc","expires_in":7200,"refresh_token":"SECRET-new-refresh","openid":"o1","scope":"s","unionid":"u1"})");
  rt.PostMessage("QPWX", "gameInfo", R"({"openid":"o1","nickname":"Ann","sex":1,"language":"zh","city":"c","province":"p","country":"CN","headimgurl":"http://h/1","privilege":[],"unionid":"u1"})");
  rt.Step();
  EXPECT_EQ(Lua("got[1]"), "2");
  EXPECT_EQ(Lua("got[2]"), "SECRET-acc");
  EXPECT_EQ(Lua("got[3]"), "SECRET-new-refresh");
  EXPECT_EQ(Lua("got[4] .. got[5] .. got[6] .. got[7]"), "o1u1Annhttp://h/1");
  EXPECT_EQ(Lua("got[8]"), "true");
  // The token from the answer replaces the stored one, again without leaving a plain entry.
  EXPECT_EQ(CryptoPrefs::GetString("Refresh_Token"), "SECRET-new-refresh");
  EXPECT_FALSE(prefs.HasKey("Refresh_Token"));
  for (const auto& r : rt.log().records()) EXPECT_EQ(r.message.find("SECRET"), std::string::npos) << r.message;
}

TEST_F(WeChatLogin, BadAnswersCallNothingAndResultsRouteByTypeAndCode) {
  // These are an object without the other fields, a null token, text that is not JSON, and an
  // array. Each goes to both methods, and none may report a login.
  const char* bad[] = {R"({"access_token":"SECRET-a1"})", R"({"access_token":null})", "SECRET-not-json", "[]"};
  for (const char* b : bad) {
    rt.PostMessage("QPWX", "gameToken", b);
    rt.PostMessage("QPWX", "gameInfo", b);
  }
  rt.Step();
  EXPECT_EQ(Lua("got"), "nil");
  // The error names the method but not the text it received, which could hold a token.
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "QPWX.gameToken: invalid token JSON"));
  // A successful share to "friends" reports 1 and one to "friend" reports 2. A share with code
  // "-2" and a login with code "0" call no share callback, so their rows expect "nil".
  const std::pair<const char*, const char*> results[] = {
      {R"({"ShareType":"friends","errCode":"0"})", "Success1"},
      {R"({"ShareType":"friend","errCode":"0"})", "Success2"},
      {R"({"ShareType":"friend","errCode":"-2"})", "nil"},
      {R"({"ShareType":"Login","errCode":"0"})", "nil"},
  };
  for (const auto& r : results) {
    SCOPED_TRACE(r.first);
    // Cleared for each row, since shares[1] would otherwise still hold the result of an earlier
    // one.
    lua->lua()->DoString("shares = {}");
    rt.PostMessage("QPWX", "ResultAndType", r.first);
    rt.Step();
    EXPECT_EQ(Lua("shares[1]"), r.second);
  }
  rt.PostMessage("QPWX", "ResultAndType", R"({"ShareType":"Login","errCode":"-4"})");
  rt.Step();
  // The error list is not cleared between the rows, so "-4" in first place also shows that the
  // failed share and the successful login above added nothing to it.
  EXPECT_EQ(Lua("errs[1]"), "-4");
  for (const auto& r : rt.log().records()) EXPECT_EQ(r.message.find("SECRET"), std::string::npos) << r.message;
}

TEST_F(WeChatLogin, ShareRequestsUseTheInvertedTargetsAndTheCaptureRequest) {
  WeiXinUtl::picfilepath = "/shots/a.jpg";
  // Target 1 is sent as "friend" and 2 as "friends", the opposite of the numbers that share
  // results report. The refresh token field stays empty in shares.
  WeiXinUtl::ShareSetImage(1, "T", "X");
  WeiXinUtl::ShareSetImage(2, "T2", "");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], R"({"Type":"friend","Way":"Picture","Url":"","Title":"T","Text":"X","Path":"/shots/a.jpg","ReToken":""})");
  EXPECT_EQ(sent[1], R"({"Type":"friends","Way":"Picture","Url":"","Title":"T2","Text":"","Path":"/shots/a.jpg","ReToken":""})");

  const int quality = WeiXinUtl::picquality;
  // This call only fills in the request: the path is replaced by the screenshot file, and the flag
  // asks for a capture in a later frame. No step follows, so no picture is taken here. Target 3
  // also becomes "friends", so that is not tied to 2 alone.
  WeiXinUtl::WeiXinShareGameResult(3, "score", 77, 0);
  EXPECT_EQ(WeiXinUtl::picfilepath, framework::Util::DataPath() + "Screenshot.jpg");
  EXPECT_EQ(WeiXinUtl::sType, "friends");
  EXPECT_EQ(WeiXinUtl::title, "score");
  EXPECT_EQ(WeiXinUtl::picquality, 77);
  EXPECT_TRUE(WeiXinUtl::screenshot);
  EXPECT_EQ(WeiXinUtl::captureType, 1);
  // These are static members that outlive the fixture. A flag left set could trigger a capture in
  // the next test's first frame.
  WeiXinUtl::screenshot = false;
  WeiXinUtl::picquality = quality;
  WeiXinUtl::sType = "friend";
  WeiXinUtl::title.clear();
  WeiXinUtl::picfilepath.clear();
}

}  // namespace
