/*
 * Checks the folder strings that Util derives from the current platform facts and the debug
 * switch. Each case builds facts for a named profile, makes them current and compares the results
 * as text, so the folders need not exist. Facts and switch are process-wide, so they must be set
 * before Util is asked.
 */
#include <gtest/gtest.h>

#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util.h"

using namespace framework;

namespace {

// Folder rules per platform profile, with and without the debug switch.
TEST(UtilFolders, RulesPerProfile) {
  struct Case {
    const char* profile;
    bool debug;
    const char* data;
    const char* update;
    const char* content;
    const char* relative;
  } cases[] = {
      {"android", false, "/r/files/ZIRUVUVUR/", "/r/files/ZIRUVUVUR/",
       "jar:file:///pkg/Content!/assets/", "file:////r/files/ZIRUVUVUR/"},
      {"android", true, "/r/files/ZIRUVUVUR/", "/r/files/ZIRUVUVUR/",
       "jar:file:///pkg/Content!/assets/", "file:////r/files/ZIRUVUVUR/"},
      {"ios", false, "/r/Documents/ZIRUVUVUR/", "/r/Documents/ZIRUVUVUR/", "/pkg/Raw/",
       "file:////r/Documents/ZIRUVUVUR/"},
      {"windows", false, "/pkg/ZIRUVUVUR/", "C:/ZIRUVUVUR/", "/pkg/Content/",
       "file:///pkg/Content/"},
      {"windows", true, "C:/ZIRUVUVUR/", "C:/ZIRUVUVUR/", "/pkg/Content/",
       "file:///pkg/Content/"},
      {"osx", false, "/ZIRUVUVUR/", "/ZIRUVUVUR/", "/pkg/Content/",
       "file:///r/Assets/Content/"},
      {"osx", true, "C:/ZIRUVUVUR/", "/ZIRUVUVUR/", "/pkg/Content/",
       "file:///r/Assets/Content/"},
      {"unknown", false, "/pkg/ZIRUVUVUR/", "C:/ZIRUVUVUR/", "/pkg/Content/",
       "file:///pkg/Content/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.debug ? " debug" : ""));
    auto facts = PlatformFacts::ForProfile(c.profile, "/r", "/pkg/Content");
    // Stops here on an empty optional, since the lines below dereference it.
    ASSERT_TRUE(facts);
    // The iOS content folder is the data path plus "/Raw/", so this row needs a data path without
    // "Content".
    if (std::string(c.profile) == "ios") facts->dataPath = "/pkg";
    PlatformFacts::SetCurrent(*facts);
    AppConst::DebugMode = c.debug;
    EXPECT_EQ(Util::DataPath(), c.data);
    EXPECT_EQ(Util::UpdateDataPath(), c.update);
    EXPECT_EQ(Util::AppContentPath(), c.content);
    EXPECT_EQ(Util::GetRelativePath(), c.relative);
  }
  AppConst::DebugMode = false;
  // A name outside the known profiles gives an empty optional, unlike "unknown", which is a
  // profile of its own.
  EXPECT_FALSE(PlatformFacts::ForProfile("beos", "/r", "/c"));
}

// Two levels are cut from the data path: /home/u/Game/Data/Content leaves /home/u/Game.
TEST(UtilFolders, EditorOnOsxUsesParentOfDataFolder) {
  auto f = *PlatformFacts::ForProfile("osx", "/w", "/home/u/Game/Data/Content");
  PlatformFacts::SetCurrent(f);
  EXPECT_EQ(Util::DataPath(), "/home/u/Game/ZIRUVUVUR/");
  EXPECT_EQ(Util::UpdateDataPath(), "/home/u/Game/ZIRUVUVUR/");
  // Backslashes in the working directory must become forward slashes in the file address.
  f.currentDirectory = "C:\\proj";
  PlatformFacts::SetCurrent(f);
  EXPECT_EQ(Util::GetRelativePath(), "file://C:/proj/Assets/Content/");
  PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", "./run", "./content"));
}

// Asks the facts object directly, so the current facts stay untouched.
TEST(UtilFolders, PlatformTags) {
  for (auto [profile, tag] : std::initializer_list<std::pair<const char*, const char*>>{
           {"android", "ANDROID"}, {"ios", "IOS"}, {"osx", "OSX"}, {"windows", "WIN32"},
           {"unknown", "UNKNOWN"}})
    EXPECT_EQ(PlatformFacts::ForProfile(profile, "/r", "/c")->PlatformTag(), tag) << profile;
}

}  // namespace
