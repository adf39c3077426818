// The picked picture: the size cap at its edge, a file growing while read, names leaving the folder.
#include "bridges/open_camera_or_album.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/core/platform_facts.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Points the persistent data folder at a temporary directory and drives the component by method
// name through SendMessage. The file handler records just the byte count of each delivery, so an
// empty list means it was not called, while a single 0 means it was called with an empty picture.
class PickedPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform facts are process-wide; this copy is what TearDown puts back.
    saved = framework::PlatformFacts::Current();
    auto facts = saved;
    facts.persistentDataPath = (dir.path() / "persist").string();
    // The folder must exist before Write, since an output stream creates a file but not its
    // directory.
    fs::create_directories(facts.persistentDataPath);
    framework::PlatformFacts::SetCurrent(facts);
    picker = engine::SceneObject::Create("Picker")->AddComponent<OpenCameraOrAlbum>();
    picker->OnGetFilePath = OpenCameraOrAlbum::GetFilePathDelegate(
        std::function<void(engine::lua::LuaBytes)>([this](engine::lua::LuaBytes b) { got.push_back(b.data.size()); }));
  }
  void TearDown() override { framework::PlatformFacts::SetCurrent(saved); }
  void Write(const std::string& name, size_t size) {
    std::ofstream out(dir.path() / "persist" / name, std::ios::binary);
    std::vector<char> bytes(size, 'x');
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Declared before the runtime, so the folder is removed only after the runtime and its scene are
  // gone.
  fhtest::TempDir dir{"fh_picked"};
  framework::PlatformFacts saved;
  engine::TestRuntime rt;
  OpenCameraOrAlbum* picker = nullptr;
  std::vector<size_t> got;
};

TEST_F(PickedPicture, OnlyPicturesBelowTheCapReachTheHandlers) {
  // The cap is 10 * 1024 * 1024 = 10485760 bytes and is exclusive: 10485759 passes and 10485760 is
  // refused. An empty file counts as a picture and is delivered.
  const std::pair<size_t, bool> cases[] = {{0, true}, {10485759, true}, {10485760, false}, {10485761, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    got.clear();
    rt.log().Clear();
    Write("pic.jpg", c.first);
    picker->SendMessage("Message", std::string("pic.jpg"));
    EXPECT_EQ(got, c.second ? std::vector<size_t>{c.first} : std::vector<size_t>{});
    // Length and path are logged at error level for accepted pictures too, so an error line here
    // does not mean a refusal.
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "图片长度：" + std::to_string(c.first)));
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "图片路径" + (dir.path() / "persist" / "pic.jpg").string()));
  }
}

TEST_F(PickedPicture, MissingFilesNamesOutsideAndKilledEventsCallNothing) {
  const char* names[] = {"none.jpg", "../outside.jpg", "/etc/hostname", "a/../../outside.jpg", ""};
  // This file really exists one level above the folder. Both "../outside.jpg" and
  // "a/../../outside.jpg" resolve to it, so their refusal comes from the path and not from a
  // missing file.
  std::ofstream(dir.path() / "outside.jpg") << "x";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    rt.log().Clear();
    picker->SendMessage("Message", std::string(name));
    EXPECT_TRUE(got.empty());
    // No length line means these names were turned away before a size was reported; the path line
    // is still written.
    EXPECT_FALSE(rt.log().Contains("图片长度："));
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "图片路径"));
  }
  Write("pic.jpg", 10);
  int closed = 0;
  picker->OnCloseCameraControl = OpenCameraOrAlbum::CloseCamereaControl(std::function<void()>([&] { ++closed; }));
  picker->SendMessage("CloseCameraController", std::string("x"));
  EXPECT_EQ(closed, 1);
  // From here the file is valid and the handlers were set, so only KillEvent can explain the
  // silence. The log lines are still written.
  picker->KillEvent();
  picker->SendMessage("Message", std::string("pic.jpg"));
  picker->SendMessage("CloseCameraController", std::string("x"));
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(closed, 1);
  // The loop last cleared the log before the empty name, so that name's path line is the fifth
  // error counted.
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 2u + 3u);  // both closings, length and path
}

// Files whose size on record (0) is not what a read finds, as with a picture still being
// written: the read stops at the cap, so one that grew past it is refused and a shorter one is
// handed on whole, never more than the cap held in memory.
TEST_F(PickedPicture, AFileLongerThanItsRecordedSizeIsReadOnlyUpToTheCap) {
  const std::pair<const char*, bool> cases[] = {{"/proc/self/status", true}, {"/proc/self/pagemap", false}};
  for (const auto& c : cases)
    if (!std::ifstream(c.first)) GTEST_SKIP() << c.first << " cannot be read here";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    got.clear();
    rt.log().Clear();
    const fs::path link = dir.path() / "persist" / "growing.jpg";
    // create_symlink fails if the name is taken, so the link from the previous round goes first.
    // Only the link is removed, not its target.
    fs::remove(link);
    fs::create_symlink(c.first, link);
    picker->SendMessage("Message", std::string("growing.jpg"));
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "图片长度：0"));
    if (c.second) {
      ASSERT_EQ(got.size(), 1u);
      // The content of a /proc file varies between runs, so the delivered size is checked by its
      // bounds and not by an exact number.
      EXPECT_GT(got[0], 0u);
      EXPECT_LT(got[0], 10485760u);
    } else {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "图片长度：10485760+ (the file grew past the cap"));
    }
  }
}

}  // namespace
