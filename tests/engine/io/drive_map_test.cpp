/*
 * Checks the two stages of turning a script-style path into a host path: Normalize cleans the text
 * and refuses climbs above its start, and Resolve places the result under the run folder, a mapped
 * drive or an allowed folder. Both tests walk tables in which a null result means refusal.
 */
#include <gtest/gtest.h>

#include "engine/io/drive_map.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(DriveMap, Normalize) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"a/b/c", "a/b/c"},
      {"a\\b\\c", "a/b/c"},
      {"./a//b/", "a/b"},
      {"a/../b", "b"},
      {"a/b/../../c", "c"},
      {"..", nullptr},
      {"a/../../b", nullptr},
      {"C:/x/y", "C:/x/y"},
      {"D:\\name.txt", "D:/name.txt"},
      {"C:/../x", nullptr},
      {"/abs/./p", "/abs/p"},
      {"/..", nullptr},
  };
  // A ".." may cancel an earlier segment, as in "a/../b", but may not go past the start, the drive
  // or the leading slash.
  for (const Case& c : cases) {
    auto n = DriveMap::Normalize(c.in);
    if (c.out) {
      ASSERT_TRUE(n.has_value()) << c.in;
      EXPECT_EQ(*n, c.out) << c.in;
    } else {
      EXPECT_FALSE(n.has_value()) << c.in;
    }
  }
}

TEST(DriveMap, ResolveUnderRootAndDrives) {
  DriveMap m("/srv/run");
  // The letter is given in lower case, yet "D:/name.txt" must find it. C has no mapping and so
  // falls back to drive/C under the root.
  m.SetDrive('d', "/data/d");
  m.AllowFolder("/persist");
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"C:/ZIRUVUVUR/", "/srv/run/drive/C/ZIRUVUVUR"},
      {"c:/x.txt", "/srv/run/drive/C/x.txt"},
      {"D:/name.txt", "/data/d/name.txt"},
      {"prefs.json", "/srv/run/prefs.json"},
      {"/srv/run/logs/a.log", "/srv/run/logs/a.log"},
      {"/persist/a", "/persist/a"},
      {"/data/d/b", "/data/d/b"},
      {"/etc/passwd", nullptr},
      {"/srv/run/../etc", nullptr},
      {"/srv/runner/x", nullptr},  // a sibling sharing the prefix is outside
      {"../escape", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto p = m.Resolve(c.in);
    if (c.out) {
      ASSERT_TRUE(p.has_value()) << c.in;
      EXPECT_EQ(p->lexically_normal(), fs::path(c.out).lexically_normal()) << c.in;
    } else {
      EXPECT_FALSE(p.has_value()) << c.in << " -> " << (p ? p->string() : "");
    }
  }
}

}  // namespace
}  // namespace engine
