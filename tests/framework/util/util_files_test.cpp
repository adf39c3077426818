/*
 * Runs Util's file, folder, text-decoding and version functions against real files in a temporary
 * folder. Inputs are mostly laid down and results checked through std::filesystem and streams, so
 * a Util function is seldom its own witness. Several tests also change process-wide settings, such
 * as the platform facts, the drive root, the log writer and the built-in text source. They set
 * these back before they end, because tests in one process share them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"
#include "tests/temp_dir.h"

using namespace framework;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test keeps leftovers of one test from reaching another. The string d serves
// Util's text paths, dir the checks made through std::filesystem.
struct TempDir : ::testing::Test {
  fs::path dir;
  std::string d;  // with a trailing "/"
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_util");
    d = dir.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Creates missing parent folders and replaces an existing file, so a test can lay down a nested
  // tree in one call.
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
};

// A missing file is reported in two ways: HasFile, ReadBytes, ReadFile and FileLength give false,
// nullopt, "" and 0, while the GetFile functions throw.
TEST_F(TempDir, ReadAndWriteFiles) {
  EXPECT_FALSE(Util::HasFile(d + "none"));
  EXPECT_FALSE(Util::ReadBytes(d + "none").has_value());
  EXPECT_EQ(Util::ReadFile(d + "none"), "");
  EXPECT_EQ(Util::FileLength(d + "none"), 0);
  EXPECT_THROW(Util::GetFileBytes(d + "none"), std::runtime_error);
  EXPECT_THROW(Util::GetFileText(d + "none"), std::runtime_error);

  Util::WriteFile(d + "a/b/t.txt", "héllo");
  EXPECT_EQ(Util::GetFileText(d + "a/b/t.txt"), "héllo");
  // The length is in bytes: é takes two in UTF-8, so five letters give 6.
  EXPECT_EQ(Util::FileLength(d + "a/b/t.txt"), 6);
  Util::WriteFile(d + "a/b/t.txt", "x");  // replaces
  EXPECT_EQ(Util::ReadFile(d + "a/b/t.txt"), "x");
  // One entry in the folder shows that replacing the file left no temporary or backup file beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator()), 1);

  Util::WriteBytes(d + "c/bin", {0, 1, 2});
  EXPECT_EQ(*Util::ReadBytes(d + "c/bin"), (std::vector<uint8_t>{0, 1, 2}));
  // The stream variant appends, so 3 lands behind 0, 1, 2; the next call shows that it also
  // creates a missing file and its folder.
  Util::WriteFileStream(d + "c/bin", {3});
  Util::WriteFileStream(d + "e/new", {9});
  EXPECT_EQ(Util::GetFileBytes(d + "c/bin"), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(Util::GetFileBytes(d + "e/new"), (std::vector<uint8_t>{9}));
  // A folder where the file should be: the write fails and says so.
  fs::create_directories(dir / "isdir");
  EXPECT_THROW(Util::WriteFile(d + "isdir", "x"), std::runtime_error);
  EXPECT_THROW(Util::WriteFileStream(d + "isdir", {1}), std::runtime_error);
}

// The 32-bit little-endian mark FF FE 00 00 begins with the 16-bit mark FF FE, so the longer one
// has to be tested first, or the text would fill with NULs. D83D DE00 is a surrogate pair and must
// become one four-byte UTF-8 character. Without a mark the bytes pass through as they are.
TEST(UtilText, ByteOrderMarks) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {{'a', 'b'}, "ab"},
      {{0xEF, 0xBB, 0xBF, 'a'}, "a"},
      {{0xFF, 0xFE, 'a', 0, 0x2D, 0x4E}, "a\xE4\xB8\xAD"},
      {{0xFE, 0xFF, 0, 'a', 0xD8, 0x3D, 0xDE, 0x00}, "a\xF0\x9F\x98\x80"},
      {{0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}, "a"},
      {{0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::DecodeText(c.bytes), c.text);
}

TEST_F(TempDir, RemoveAndRename) {
  Put("f", "1");
  Util::RemoveFile(d + "f");
  EXPECT_FALSE(fs::exists(dir / "f"));
  Util::RemoveFile(d + "f");  // missing: nothing

  // Under the windows profile the removal must leave neither the file nor a ".del" neighbour.
  auto win = *PlatformFacts::ForProfile("windows", d, d + "c");
  PlatformFacts::SetCurrent(win);
  Put("w", "1");
  Util::RemoveFile(d + "w");
  EXPECT_FALSE(fs::exists(dir / "w"));
  EXPECT_FALSE(fs::exists(dir / "w.del"));
  PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", "./run", "./content"));

  // A missing source counts as success, and no target appears.
  EXPECT_TRUE(Util::RenameFile(d + "missing", d + "x"));
  EXPECT_FALSE(fs::exists(dir / "x"));
  Put("src", "new");
  Put("dst", "old");
  EXPECT_TRUE(Util::RenameFile(d + "src", d + "dst"));
  EXPECT_EQ(Util::ReadFile(d + "dst"), "new");
  EXPECT_FALSE(fs::exists(dir / "src"));
  // A failed move keeps both files as they were.
  Put("src", "s");
  // A file cannot replace a folder that has content, so this move fails whatever rights the test
  // runs with.
  fs::create_directories(dir / "full/dir");
  EXPECT_FALSE(Util::RenameFile(d + "src", d + "full"));
  EXPECT_EQ(Util::ReadFile(d + "src"), "s");
  EXPECT_TRUE(fs::is_directory(dir / "full/dir"));
}

TEST_F(TempDir, NamesAndDigest) {
  EXPECT_EQ(Util::GetFileNameFormPath("a/b/c.txt"), "c.txt");
  EXPECT_EQ(Util::GetFileNameFormPath("a\\b.txt"), "b.txt");
  EXPECT_EQ(Util::GetFileNameFormPath("plain"), "plain");
  Put("m", "abc");
  // This is the well-known MD5 of "abc", so the digest covers the file's bytes and nothing else.
  EXPECT_EQ(Util::GetFileMD5(d + "m"), "900150983cd24fb0d6963f7d28e17f72");
  try {
    Util::GetFileMD5(d + "none");
    // Reached only if nothing was thrown. The handler then compares just the start of the message,
    // as the rest may vary.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
  }
}

// A line counts only with exactly three fields, which are trimmed. "x|y" has two and "p|q|r|s"
// four, so both are skipped, while "c||" has three, two of them empty, and is kept. Keys are
// compared after trimming, so "k" and " k " collide and throw.
TEST(UtilFilesMap, Lines) {
  auto map = Util::LoadFilesMap({" a/b.txt | 12 | ff ", "x|y", "p|q|r|s", "c||"});
  // The size is checked first because the operator[] calls below would add any missing key.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["a/b.txt"], std::make_pair(std::string("12"), std::string("ff")));
  EXPECT_EQ(map["c"], std::make_pair(std::string(), std::string()));
  EXPECT_THROW(Util::LoadFilesMap({"k|1|2", " k |3|4"}), std::runtime_error);
}

// CreateDirectory treats its argument as a file path and makes only the folders above it.
// ClearDirectory empties a folder but keeps it; DeleteDirectory removes the whole tree.
TEST_F(TempDir, FolderOperations) {
  Util::CreateDirectory(d + "a/b/c.txt");
  EXPECT_TRUE(Util::HasDirectory(d + "a/b"));
  EXPECT_FALSE(fs::exists(dir / "a/b/c.txt"));
  Put("a/b/f", "12345");
  Util::ClearDirectory(d + "a/b");
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_TRUE(fs::is_empty(dir / "a/b"));
  Util::DeleteDirectory(d + "a");
  EXPECT_FALSE(Util::HasDirectory(d + "a"));
  Util::DeleteDirectory(d + "a");  // missing: nothing

  EXPECT_EQ(Util::GetDirectoryLength(d + "none"), 0u);
  EXPECT_EQ(Util::GetDirectorySize(d + "none"), "0 k");
  Put("s/one", std::string(1000, 'x'));
  Put("s/deep/two", std::string(24, 'x'));
  // 1000 bytes at the top plus 24 in the nested folder make 1024, so the sum must be recursive.
  EXPECT_EQ(Util::GetDirectoryLength(d + "s"), 1024u);
  EXPECT_EQ(Util::GetDirectorySize(d + "s"), "1.00 K");
}

// The unit is picked from the byte count before rounding. 1048575 bytes is still below one M, so
// it prints as 1023.999 rounded to "1024.00 K"; one byte more gives "1.00 M".
TEST_F(TempDir, DirectorySizeBoundaries) {
  struct Case {
    uintmax_t bytes;
    const char* text;
  } cases[] = {{1023, "1.00 K"}, {1048575, "1024.00 K"}, {1048576, "1.00 M"},
               {1073741824, "1.00 G"}};
  for (const auto& c : cases) {
    fs::remove_all(dir / "z");
    fs::create_directories(dir / "z");
    { std::ofstream(dir / "z/f"); }
    fs::resize_file(dir / "z/f", c.bytes);  // sparse: no real disk use
    EXPECT_EQ(Util::GetDirectorySize(d + "z"), c.text) << c.bytes;
  }
}

TEST_F(TempDir, CopyFilesMirrorsByRelativePath) {
  // The source folder's name appears again inside the path, so the relative part must be cut from
  // the front, not found by replacing "data".
  Put("data/metadata/data/x", "1");
  Put("data/top.txt", "2");
  fs::create_directories(dir / "data/empty");
  Put("T/stale", "old");
  Util::CopyFiles(d + "data", d + "T");
  EXPECT_EQ(Util::ReadFile(d + "T/metadata/data/x"), "1");
  EXPECT_EQ(Util::ReadFile(d + "T/top.txt"), "2");
  EXPECT_TRUE(fs::is_directory(dir / "T/empty"));
  EXPECT_FALSE(fs::exists(dir / "T/stale"));

  // Overlapping folders would destroy the source: refused, nothing touched.
  for (const char* target : {"data", "data/sub", "."}) {
    SCOPED_TRACE(target);
    // The "." row stands for the folder that contains the source, where emptying the target would
    // delete the source too.
    std::string t = std::string(target) == "." ? dir.string() : d + target;
    EXPECT_THROW(Util::CopyFiles(d + "data", t), std::runtime_error);
    EXPECT_EQ(Util::ReadFile(d + "data/top.txt"), "2");
  }

  std::vector<std::string> lines;
  Util::SetLogWriter([&](Util::LogType, const std::string& m) { lines.push_back(m); });
  AppInfoCfg::OpenLog = false;  // the missing-source line is not switchable
  Util::CopyFiles(d + "nope", d + "T");
  AppInfoCfg::OpenLog = true;
  // The writer holds a reference to the local vector, so it has to be removed before the test
  // returns.
  Util::SetLogWriter(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"请检查文件是否存在！"});
  // Left from the first copy: a missing source must be noticed before the target is emptied.
  EXPECT_TRUE(fs::exists(dir / "T/top.txt"));
}

// The drive letter becomes an upper-case folder under the root, so "C:" and "c:" reach the same
// file.
TEST_F(TempDir, DrivePathsMapUnderDriveRoot) {
  Util::SetDriveRoot(d + "drive");
  Util::WriteFile("C:/ZIRUVUVUR/x.txt", "c");
  EXPECT_EQ(Util::ReadFile(d + "drive/C/ZIRUVUVUR/x.txt"), "c");
  EXPECT_TRUE(Util::HasFile("c:/ZIRUVUVUR/x.txt"));
  Util::SetDriveRoot("./run/drive");
}

// The results come in order: -1 while mainfiles.txt is missing, even if its folder has other
// files, then -2 while the bindings are missing, then 0. Generated sits beside Content, so its
// place follows from the parent of the data path.
TEST_F(TempDir, CheckRuntimeFile) {
  auto f = *PlatformFacts::ForProfile("android", d, d + "Data/Content");
  PlatformFacts::SetCurrent(f);
  EXPECT_EQ(Util::CheckRuntimeFile(), 0);  // not the editor
  f = *PlatformFacts::ForProfile("osx", d, d + "Data/Content");
  PlatformFacts::SetCurrent(f);
  std::string saved = FrameworkCfg::Get().frameworkStreamAssetsPath;
  FrameworkCfg::Get().frameworkStreamAssetsPath = d + "ab/";
  EXPECT_EQ(Util::CheckRuntimeFile(), -1);
  Put("ab/other", "x");
  EXPECT_EQ(Util::CheckRuntimeFile(), -1);
  Put("ab/mainfiles.txt", "{}");
  EXPECT_EQ(Util::CheckRuntimeFile(), -2);
  Put("Data/Generated/LuaBindings/bindings.txt", "x");
  EXPECT_EQ(Util::CheckRuntimeFile(), 0);
  FrameworkCfg::Get().frameworkStreamAssetsPath = saved;
  PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", "./run", "./content"));
}

// Without a text source the call throws. With one, the two attributes are joined by "_", giving
// "3_17"; a text that lacks the version element throws as well.
TEST(UtilVersion, ZipVersionNum) {
  EXPECT_THROW(Util::GetZipVersionNum(), std::runtime_error);
  Util::SetBuiltinTextSource([](const std::string& name) -> std::optional<std::string> {
    if (name != "versionInfo") return std::nullopt;
    return R"(<version currentVersion="3" resVersion="17"/>)";
  });
  EXPECT_EQ(Util::GetZipVersionNum(), "3_17");
  Util::SetBuiltinTextSource([](const std::string&) { return std::string("<versio/>"); });
  EXPECT_THROW(Util::GetZipVersionNum(), std::runtime_error);
  Util::SetBuiltinTextSource(nullptr);
}

}  // namespace
