/*
 * Exercises file access through a drive map rooted in a temporary folder, covering raw bytes,
 * atomic replacement, refused paths, listing and deletion. Results are checked both through the
 * same interface and directly on disk, while captured log lines show that failures are reported.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "tests/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This setting is shared by the whole process, so TearDown must turn it back on for later
    // tests.
    Log::SetStderrEnabled(false);
    files = FileSystem(DriveMap(dir.path()));
  }
  void TearDown() override { Log::SetStderrEnabled(true); }
  fhtest::TempDir dir;
  FileSystem files;
};

TEST_F(FileSystemTest, BinaryRoundTripThroughDrives) {
  // The explicit length is needed because the data holds a zero byte; building from the bare
  // literal would stop after "a".
  std::string data("a\0b\r\n\xff", 6);
  ASSERT_TRUE(files.WriteFile("D:/sub/name.txt", data));
  EXPECT_TRUE(fs::exists(dir.path() / "drive/D/sub/name.txt"));
  EXPECT_EQ(files.ReadFile("D:/sub/name.txt"), data);
  ASSERT_TRUE(files.AppendFile("D:/sub/name.txt", "z"));
  EXPECT_EQ(files.ReadFile("D:/sub/name.txt"), data + "z");
  EXPECT_TRUE(files.IsFile("D:/sub/name.txt"));
  EXPECT_TRUE(files.IsDirectory("D:/sub"));
  EXPECT_FALSE(files.ReadFile("D:/missing").has_value());
  EXPECT_FALSE(files.ReadFile("D:/sub").has_value());  // a folder is not a file
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeAndLeavesNoTemp) {
  ASSERT_TRUE(files.WriteFileAtomic("state.json", "old contents that are long"));
  ASSERT_TRUE(files.WriteFileAtomic("state.json", "new"));
  EXPECT_EQ(files.ReadFile("state.json"), "new");
  auto names = files.List(".");
  ASSERT_TRUE(names.has_value());
  // Just the target is listed, so no temporary file from either write is left in the folder.
  EXPECT_EQ(*names, std::vector<std::string>{"state.json"});
  // Writing over a folder fails and says so.
  ScopedLogCapture cap;
  ASSERT_TRUE(files.CreateDirectories("blocked"));
  EXPECT_FALSE(files.WriteFileAtomic("blocked", "x"));
  EXPECT_EQ(cap->Count(LogLevel::Error), 1u);
  EXPECT_EQ(files.List(".")->size(), 2u);
}

TEST_F(FileSystemTest, RefusedPathsTouchNothing) {
  ScopedLogCapture cap;
  EXPECT_FALSE(files.WriteFile("../outside.txt", "x"));
  EXPECT_FALSE(files.WriteFileAtomic("C:/../../x", "x"));
  EXPECT_FALSE(files.Delete("/"));
  EXPECT_FALSE(files.ReadFile("/etc/hostname").has_value());
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "outside.txt"));
  // One error for each of the four refused calls above, the read included.
  EXPECT_EQ(cap->Count(LogLevel::Error), 4u);
}

TEST_F(FileSystemTest, ListAndDelete) {
  files.WriteFile("C:/b.txt", "1");
  files.WriteFile("C:/a.txt", "2");
  files.CreateDirectories("C:/dir/inner");
  // Names come back sorted, although b.txt was written first. The extra parentheses keep the macro
  // from splitting the list at its commas.
  EXPECT_EQ(*files.List("C:/"), (std::vector<std::string>{"a.txt", "b.txt", "dir"}));
  EXPECT_FALSE(files.List("C:/a.txt").has_value());
  EXPECT_TRUE(files.Delete("C:/dir"));
  // Deleting something that does not exist counts as success.
  EXPECT_TRUE(files.Delete("C:/never-was"));
  EXPECT_EQ(files.List("C:/")->size(), 2u);
}

}  // namespace
}  // namespace engine
