/*
 * Runs the first-start copy of packaged files into the data folder, once per platform profile. A
 * test writes a package under content, lets GameManager work through it frame by frame until it
 * reports itself initialised or the frames run out, then compares the files on disk. The package's
 * manifest names the file lists, and each list names files relative to its own folder. The
 * platform facts, drive root, preferences and initialize flag are shared by the whole process, so
 * SetUp sets them before each run.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/preference_store.h"
#include "framework/core/platform_facts.h"
#include "framework/startup/game_manager.h"
#include "framework/util/util.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes. A missing file gives an empty string, not an error.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next step reads it.
  std::ofstream(p, std::ios::binary) << text;
}

class Extraction : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir(std::string("fh_extract_") + GetParam());
    content = dir / "content";
    root = dir / "root";
    fs::create_directories(content);
    // Must come before Data() is used, since the data path depends on the current platform.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile(GetParam(), root.string(), content.string()));
    Util::SetDriveRoot((root / "drive").string());
    engine::PreferenceStore::Global().Open(root / "prefs.json");
    // Static, so a success in an earlier test would otherwise make Run stop waiting at once.
    GameManager::initialize = false;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Data() { return Util::MapPath(Util::DataPath()); }

  // Starts a new GameManager on its own object and steps until it has finished. A start that fails
  // uses up its frames, so those tests pass a small number. The caller has to check initialize.
  GameManager* Run(int frames = 200) {
    auto* host = engine::SceneObject::Create("GameManager");
    auto* gm = host->AddComponent<GameManager>();
    rt.StepUntil([] { return GameManager::initialize; }, frames);
    return gm;
  }

  engine::TestRuntime rt;
  fs::path dir, content, root;
};

TEST_P(Extraction, CopiesListedFilesThenWritesTheLists) {
  Write(content / "mainfiles.txt",
        R"({"configList": [{"id": 10, "luaPath": "lua/files.txt", "resPath": ""},
                           {"id": 20, "luaPath": "", "resPath": "component/res/files.txt"}]})");
  // Two usable lines, one of them with spaces to trim, then a line with too few fields and one
  // whose path climbs out of the folder.
  Write(content / "lua/files.txt", "lua.bnd|a|1\n two words.bnd |b|2\nbad|line\n../../escape|x|y\n");
  Write(content / "lua/lua.bnd", "LUA");
  Write(content / "lua/two words.bnd", "TWO");
  Write(content / "component/res/files.txt", "icons/a.bnd|c|3\nmissing.bnd|d|4\n");
  Write(content / "component/res/icons/a.bnd", "ICON");
  engine::PreferenceStore::Global().SetString("old", "1");

  GameManager* gm = Run();
  ASSERT_TRUE(GameManager::initialize) << gm->failure();
  // Two files from each list. The listed but missing one counts as handled, while the malformed
  // and the refused lines do not count.
  EXPECT_EQ(gm->maxFileNumber(), 4);
  EXPECT_EQ(gm->fileNumber(), 4);
  EXPECT_EQ(Read(Data() / "lua/lua.bnd"), "LUA");
  EXPECT_EQ(Read(Data() / "lua/two words.bnd"), "TWO");
  EXPECT_EQ(Read(Data() / "component/res/icons/a.bnd"), "ICON");
  EXPECT_FALSE(fs::exists(Data() / "component/res/missing.bnd"));
  EXPECT_EQ(Read(Data() / "lua/files.txt"), Read(content / "lua/files.txt"));
  EXPECT_TRUE(fs::exists(Data() / "mainfiles.txt"));
  EXPECT_FALSE(fs::exists(dir / "escape"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "leaves the data folder"));
  // No manifest in the data folder before: every preference was deleted.
  EXPECT_FALSE(engine::PreferenceStore::Global().HasKey("old"));
}

TEST_P(Extraction, MissingOrInvalidManifestStopsWithOneError) {
  std::string failure;
  // The static callback captures a local variable, so it is cleared again before the test returns.
  GameManager::OnStartupFailed = [&](const std::string& why) { failure = why; };
  Run(20);
  EXPECT_FALSE(GameManager::initialize);
  EXPECT_NE(failure.find("mainfiles.txt"), std::string::npos);

  // Emptied so that the second message cannot be left over from the first run.
  failure.clear();
  Write(content / "mainfiles.txt", "{ not json");
  Run(20);
  EXPECT_FALSE(GameManager::initialize);
  EXPECT_NE(failure.find("not a valid manifest"), std::string::npos);
  GameManager::OnStartupFailed = nullptr;
}

TEST_P(Extraction, KeepsPreferencesWhenTheDataFolderHasAManifest) {
  // The two manifests differ only in the minor version, which shows afterwards which of them is on
  // disk.
  const std::string package = R"({"configList": [{"id": 10, "luaPath": "lua/files.txt"}], "minorVersionNumber": "2"})";
  const std::string old = R"({"configList": [{"id": 10, "luaPath": "lua/files.txt"}], "minorVersionNumber": "1"})";
  Write(content / "mainfiles.txt", package);
  Write(content / "lua/files.txt", "a.bnd|x|1\n");
  Write(content / "lua/a.bnd", "A");
  Write(Data() / "mainfiles.txt", old);
  Write(Data() / "lua/files.txt", "stale");
  engine::PreferenceStore::Global().SetString("kept", "1");
  GameManager* gm = Run();
  ASSERT_TRUE(GameManager::initialize) << gm->failure();
  EXPECT_TRUE(engine::PreferenceStore::Global().HasKey("kept"));
  // The phone keeps its own manifest (and reads the package's); elsewhere the data folder's
  // manifest is the one read and written back. The lists are always rewritten.
  EXPECT_EQ(Read(Data() / "mainfiles.txt"), old);
  EXPECT_EQ(Read(Data() / "lua/files.txt"), "a.bnd|x|1\n");
}

INSTANTIATE_TEST_SUITE_P(Platforms, Extraction, ::testing::Values("android", "windows"));

}  // namespace
}  // namespace framework
