/*
 * Checks the values the framework starts from and the ways they get changed: a component that
 * writes its fields back, JSON settings applied by class and member name, and paths built from the
 * application directory. It also covers the parsers for the version XML and the manifest. AppConst
 * and AppInfoCfg are static and shared by the tests in the process, so a test that changes them
 * puts the defaults back before it ends. Bad settings are reported through a callback and skipped,
 * while both parsers throw std::runtime_error.
 */
#include "framework/core/config.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/core/cache_config.h"
#include "framework/core/version_vo.h"

using namespace framework;

namespace {

// Reads the shared statics directly, so it depends on the other tests restoring what they change.
// webIp starts with no value at all, which is a different state from an empty string.
TEST(Config, Defaults) {
  EXPECT_FALSE(AppConst::DebugMode);
  EXPECT_TRUE(AppConst::LuaBundleMode);
  EXPECT_EQ(AppConst::GameFrameRate, 45);
  EXPECT_EQ(AppInfoCfg::version, "1");
  EXPECT_EQ(AppInfoCfg::channel, "0");
  EXPECT_TRUE(AppInfoCfg::OpenLog);
  EXPECT_FALSE(AppInfoCfg::webIp.has_value());
  EXPECT_EQ(AppInfoCfg::GameID, -1);
  EXPECT_EQ(std::string(AppInfoCfg::lobbyDirName), "ZIRUVUVUR");
}

TEST(Config, CacheConfigWritesBackBeforeFirstFrame) {
  engine::TestRuntime rt;
  auto* o = engine::SceneObject::Create("Config");
  // Its fields are left alone, so writing them back must leave the statics at their defaults. The
  // pointer is kept because the same write-back restores those defaults at the end.
  auto* same = o->AddComponent<CacheConfig>();  // scene values never changed
  rt.Step();
  EXPECT_EQ(AppInfoCfg::version, "1");
  EXPECT_FALSE(AppInfoCfg::webIp.has_value());
  EXPECT_TRUE(AppInfoCfg::OpenLog);

  auto* changed = o->AddComponent<CacheConfig>();
  changed->version = "7";
  changed->webIp = "10.0.0.1";
  changed->OpenLog = false;
  changed->channel = "3";
  EXPECT_EQ(AppInfoCfg::version, "1");  // not before its first frame
  // Both components are alive during this step, and the values set on the second one must be those
  // that stand after it.
  rt.Step();
  EXPECT_EQ(AppInfoCfg::version, "7");
  EXPECT_EQ(AppInfoCfg::webIp, Text("10.0.0.1"));
  EXPECT_FALSE(AppInfoCfg::OpenLog);
  EXPECT_EQ(AppInfoCfg::channel, "3");
  // Put the defaults back for the other tests.
  same->WriteBack();
}

// The paths are compared as joined, without normalising: the doubled slashes and the ".." segment
// belong to the expected text.
TEST(Config, FrameworkPathsFromAppPath) {
  FrameworkCfg c = FrameworkCfg::Compute("/app", "");
  EXPECT_EQ(c.moduleBundleResPath, "/app/GameModule//_AssetsBundleRes/");
  EXPECT_EQ(c.luaTmpPath, "/app/LuaTmp/");
  EXPECT_EQ(c.frameworkStreamAssetsPath, "/app/../ResBundles/CurAB/");
  EXPECT_EQ(c.moduleStreamAssetsPath, "/app/../ResBundles/CurAB//");
  // Stops the test on a wrong size, since index 2 would otherwise read past the end.
  ASSERT_EQ(c.frameworkLuaPaths.size(), 3u);
  EXPECT_EQ(c.frameworkLuaPaths[2], "/app/_Framework/BaseLua/");
  EXPECT_EQ(c.mainCfgFileName, "mainfiles.txt");
  EXPECT_EQ(c.cfgFileName, "files.txt");
}

TEST(Config, SettingsApplyAndReportEachBadEntry) {
  std::vector<std::string> lines;
  auto report = [&](const std::string& l) { lines.push_back(l); };
  auto settings = nlohmann::json::parse(R"({
    "DebugMode": true, "LuaBundleMode": false, "IsUpdate": "yes",
    "GameFrameRate": 60, "NoSuch": 1 })");
  // The result is true although three of the five entries are refused: it tells that the class is
  // known and the settings are an object, not that each entry was applied.
  EXPECT_TRUE(ApplyStaticSettings("AppConst", settings, report));
  EXPECT_TRUE(AppConst::DebugMode);
  EXPECT_FALSE(AppConst::LuaBundleMode);
  EXPECT_TRUE(AppConst::IsUpdate);
  // The reports follow the sorted key order in which nlohmann::json keeps an object, so
  // GameFrameRate comes before IsUpdate although the text has them the other way round.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "settings: AppConst.GameFrameRate is read-only; ignored",
                       "settings: AppConst.IsUpdate must be a boolean; ignored",
                       "settings: AppConst.NoSuch is not a member; ignored"}));
  AppConst::DebugMode = false;
  AppConst::LuaBundleMode = true;

  lines.clear();
  auto info = nlohmann::json::parse(R"({
    "webIp": "1.2.3.4", "GameID": 3000000000, "dwPlazaVersion": -1, "GameNo": 5,
    "channel": null })");
  // Three entries are refused and keep their old values: 3000000000 is above the 32-bit maximum of
  // 2147483647, -1 does not fit an unsigned member, and null is not a string.
  EXPECT_TRUE(ApplyStaticSettings("AppInfoCfg", info, report));
  EXPECT_EQ(AppInfoCfg::webIp, Text("1.2.3.4"));
  EXPECT_EQ(AppInfoCfg::GameID, -1);
  EXPECT_EQ(AppInfoCfg::GameNo, 5);
  EXPECT_EQ(AppInfoCfg::dwPlazaVersion, 0u);
  EXPECT_EQ(AppInfoCfg::channel, "0");
  EXPECT_EQ(lines.size(), 3u);
  AppInfoCfg::webIp.reset();
  AppInfoCfg::GameNo = -1;

  lines.clear();
  auto paths = nlohmann::json::parse(R"({"moduleLuaPaths": ["a/", "b/"], "luaTmpDir": 4})");
  EXPECT_TRUE(ApplyStaticSettings("FrameworkCfg", paths, report));
  // The array becomes the whole list and is not appended to an earlier one. The number given for
  // luaTmpDir is refused, which accounts for the single report.
  EXPECT_EQ(FrameworkCfg::Get().moduleLuaPaths, (std::vector<std::string>{"a/", "b/"}));
  EXPECT_EQ(FrameworkCfg::Get().luaTmpDir, "LuaTmp/");
  EXPECT_EQ(lines.size(), 1u);

  lines.clear();
  // These two fail as a whole, one for an unknown class name and one for settings that are not an
  // object. Both return false and still leave a report.
  EXPECT_FALSE(ApplyStaticSettings("Main", nlohmann::json::object(), report));
  EXPECT_FALSE(ApplyStaticSettings("AppConst", nlohmann::json::array(), report));
  EXPECT_EQ(lines.size(), 2u);
}

TEST(Config, VersionResource) {
  struct Case {
    const char* xml;
    bool ok;
    // Read only in rows where ok is true; the zeros in the failing rows are fillers.
    int cur, res;
  } cases[] = {
      {R"(<version currentVersion="3" resVersion="17"/>)", true, 3, 17},
      {R"(<?xml version="1.0"?><version currentVersion="-2" resVersion=" 0 "/>)", true, -2, 0},
      {R"(<other currentVersion="3" resVersion="17"/>)", false, 0, 0},
      {R"(<version currentVersion="x" resVersion="17"/>)", false, 0, 0},
      {R"(<version currentVersion="3"/>)", false, 0, 0},
      {R"(<version currentVersion="99999999999" resVersion="1"/>)", false, 0, 0},
      {"<version", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    if (!c.ok) {
      // The constructor itself throws, so no half-read object can exist. The rows cover a wrong
      // root element, a value that is not a number, a missing attribute, a number beyond the int
      // range and XML that is cut off.
      EXPECT_THROW(VersionVo{c.xml}, std::runtime_error);
      continue;
    }
    // The good rows show that an XML declaration, a negative number and blanks around a number are
    // accepted: " 0 " reads as 0.
    VersionVo v(c.xml);
    EXPECT_EQ(v.CurrentVersion(), c.cur);
    EXPECT_EQ(v.ResVersion(), c.res);
  }
  VersionVo v(R"(<version currentVersion="3" resVersion="17"/>)");
  // With an argument, CurrentVersion sets the value. Parsing the document text again gives 4, so
  // the setter has to change the document and not just a cached number.
  v.CurrentVersion(4);
  EXPECT_EQ(VersionVo(v.DocumentText()).CurrentVersion(), 4);
}

TEST(Config, Manifest) {
  MainConfig m = ParseMainConfig(
      R"({"configList":[{"id":10,"luaPath":"lua/files.txt","resPath":"res/files.txt"},
                        {"id":20,"luaPath":null}],"minorVersionNumber":"1.0.2"})");
  ASSERT_EQ(m.configList.size(), 2u);
  EXPECT_EQ(m.configList[0].id, 10);
  EXPECT_EQ(m.configList[0].resPath, Text("res/files.txt"));
  // A null path counts as absent, and so does leaving the key out, as the second entry does with
  // resPath.
  EXPECT_FALSE(m.configList[1].luaPath.has_value());
  EXPECT_EQ(m.minorVersionNumber, Text("1.0.2"));
  // A wrong type anywhere fails the whole manifest, even inside a single entry. Null is accepted
  // for luaPath, but the number 3 is not.
  for (const char* bad : {"", "[1]", R"({"configList":{}})", R"({"configList":[{"id":"x"}]})",
                          R"({"configList":[{"luaPath":3}]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseMainConfig(bad), std::runtime_error);
  }
}

}  // namespace
