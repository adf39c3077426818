/*
 * Checks the text parsing behind the file copy: list lines become paths under the list's folder,
 * and paths are normalised or refused.
 */
#include "framework/startup/file_lists.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(FileLists, EntriesNeedExactlyThreeFieldsAndAreTrimmed) {
  const std::string text =
      "fish/fish01|md5|12\n"
      "two|fields\n"
      "four|fields|are|ignored\n"
      "  spaced name.bnd  |x|y\r\n"
      "\n"
      "last|a|b";
  // The last line has no line break and still counts, and the folder of the list is put in front
  // of each entry.
  EXPECT_EQ(ReadFileList("component/res/files.txt", text),
            (std::vector<std::string>{"component/res/fish/fish01", "component/res/spaced name.bnd",
                                      "component/res/last"}));
  // A list at the top has no folder to add.
  EXPECT_EQ(ReadFileList("files.txt", "a.bnd|1|2"), (std::vector<std::string>{"a.bnd"}));
}

// Climbing above the start and absolute paths are refused, and so are backslashes and paths that
// reduce to nothing.
TEST(FileLists, PathsThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  const Case cases[] = {
      {"lua/lua.bnd", "lua/lua.bnd"},
      {"./lua//a/./b.txt", "lua/a/b.txt"},
      {"../outside.txt", nullptr},
      {"lua/../../x", nullptr},
      {"/etc/passwd", nullptr},
      {"C:/Windows/x", nullptr},
      {"lua\\..\\x", nullptr},
      {"", nullptr},
      {"./", nullptr},
  };
  for (const auto& c : cases) {
    auto got = SafeRelativePath(c.in);
    if (c.out) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out);
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
}

}  // namespace
}  // namespace framework
