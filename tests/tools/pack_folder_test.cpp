/*
 * Writes small source trees into a temporary folder, packs them with PackFolder and reads the
 * bundles back through the engine's own loader, so that packer and reader are checked against each
 * other. Put fills the source folder, Options describes the run, and Open loads a result from the
 * output folder, with the shared key when it is scrambled. The last test takes the same path
 * through the command line tool and is skipped when that is not available. Each test has a folder
 * of its own, so no files pass between them.
 */
#include "tools/bundle-pack/pack_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/res/bundle.h"
#include "tests/engine/res/fixtures.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace tools::bundle_pack {
namespace {

namespace fs = std::filesystem;
namespace res = engine::res;
constexpr const char* kKey = "Sk7y!x9Q";

class PackFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only base_ exists after this: Put creates src_ on demand, and packing creates out_.
    base_ = fhtest::MakeUniqueTempDir("pack");
    src_ = base_ / "src";
    out_ = base_ / "out";
  }
  void TearDown() override {
    // Comes before the removal, so that unused assets are dropped while the bundle files still
    // exist.
    res::UnloadUnusedAssets();
    fs::remove_all(base_);
  }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories((src_ / rel).parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // PackFolder reads them. A file of the same name is replaced.
    std::ofstream(src_ / rel, std::ios::binary) << bytes;
  }
  std::unique_ptr<res::ResourceBundle> Open(const std::string& rel, bool scrambled = true) {
    std::string error;
    auto b = res::ResourceBundle::OpenFile((out_ / rel).string(),
                                           scrambled ? std::optional<std::string_view>(kKey) : std::nullopt, &error);
    // The fatal ASSERT macros work only in functions that return void, so a failure is just
    // recorded here and null is returned; a caller must check the pointer before using it.
    EXPECT_TRUE(b) << rel << ": " << error;
    return b;
  }
  PackOptions Options(const std::string& kind = "res") {
    PackOptions o;
    o.sourceDir = src_.string();
    o.outputDir = out_.string();
    o.kind = kind;
    o.key = kKey;
    return o;
  }
  fs::path base_, src_, out_;
};

TEST_F(PackFolderTest, ResourcePathsDecideBundlesAndPlaces) {
  Put("Component/UI/Icon.png", test_fixtures::MakePng(3, 3));
  Put("Component/UI/LoginPanel.template.json", R"({"name":"LoginPanel"})");
  Put("Component/UI/a.b.txt", "dots");
  Put("GameModule/Fish/_AssetsBundleRes/Sound/hit.wav", test_fixtures::MakeWav(1, 8000, 800));
  Put("GameModule/Fish/_AssetsBundleRes/Sound/hit.wav.meta.json", R"({"meta":{"note":1}})");
  Put("bundle-deps.json", R"({"res_gamemodule_fish__assetsbundleres_sound": ["res_component_ui"]})");
  PackOptions o = Options();
  o.manifestPath = "component/res/Component";
  auto packed = PackFolder(o);
  // Five files go in besides the dependency list, yet only two bundles are reported: the
  // .meta.json file and bundle-deps.json steer the packing and form no bundle, and the manifest
  // bundle is left out of the result.
  ASSERT_EQ(packed.size(), 2u);
  EXPECT_EQ(packed[0].relativePath, "component/res/res_component_ui.bnd");
  // The name is the kind and the source folder in lower case, with slashes turned into
  // underscores; the double underscore comes from "/_AssetsBundleRes". The module name alone,
  // fish, decides the folder.
  EXPECT_EQ(packed[1].relativePath, "fish/res/res_gamemodule_fish__assetsbundleres_sound.bnd");

  auto ui = Open("component/res/res_component_ui.bnd");
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->bundleName(), "res_component_ui.bnd");
  EXPECT_NE(ui->LoadAsset<res::Sprite>("icon"), nullptr);
  EXPECT_NE(ui->LoadAsset<res::ObjectTemplate>("loginpanel"), nullptr);
  // Only the last extension is cut off, so the dot inside "a.b" survives.
  EXPECT_EQ(ui->LoadAsset<res::TextAsset>("a.b")->text(), "dots");

  auto fish = Open("fish/res/res_gamemodule_fish__assetsbundleres_sound.bnd");
  ASSERT_TRUE(fish);
  EXPECT_EQ(fish->dependencies(), std::vector<std::string>{"res_component_ui.bnd"});
  EXPECT_NE(fish->LoadAsset<res::AudioClip>("hit"), nullptr);

  auto manifestBundle = Open("component/res/Component", false);
  ASSERT_TRUE(manifestBundle);
  auto* m = manifestBundle->LoadAsset<res::DependencyManifest>("DependencyManifest");
  ASSERT_NE(m, nullptr);
  // The manifest puts the kind folder before each name, "res/...", while the bundle's own
  // dependency list above holds the bare file name.
  EXPECT_EQ(m->GetAllDependencies("res/res_gamemodule_fish__assetsbundleres_sound.bnd"),
            std::vector<std::string>{"res/res_component_ui.bnd"});
}

TEST_F(PackFolderTest, LuaFilesBecomeScriptBundles) {
  Put("CsLinkLua/Message.lua", "return 'm'");
  Put("main.lua", "return 0");
  Put("notes.md", "skipped");
  auto packed = PackFolder(Options("lua"));
  // The Markdown file is passed over without an error, whereas an unknown extension among
  // resources is refused. The script at the root gets the bundle lua.bnd, with no folder part in
  // its name.
  ASSERT_EQ(packed.size(), 2u);
  auto b = Open("lua/lua_cslinklua.bnd");
  ASSERT_TRUE(b);
  auto* t = b->LoadAsset<res::TextAsset>("Message.lua.bytes");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "return 'm'");
  EXPECT_TRUE(Open("lua/lua.bnd"));
}

TEST_F(PackFolderTest, NamedBundleTakesEveryFilePlain) {
  Put("versionInfo.txt", "3_17");
  Put("sounds/loadingBgm.wav", test_fixtures::MakeWav(1, 1000, 10));
  PackOptions o = Options();
  // A fixed name sets the path rules aside: files from the root and from sounds/ share one bundle
  // at the top of the output folder.
  o.bundleName = "builtin";
  o.plain = true;
  auto packed = PackFolder(o);
  ASSERT_EQ(packed.size(), 1u);
  EXPECT_EQ(packed[0].relativePath, "builtin.bnd");
  auto b = Open("builtin.bnd", false);
  ASSERT_TRUE(b);
  EXPECT_NE(b->LoadAsset<res::AudioClip>("loadingBgm"), nullptr);
  EXPECT_NE(b->LoadAsset<res::TextAsset>("versionInfo"), nullptr);

  Put("other/versionInfo.txt", "again");  // one bundle cannot hold two files of one name
  EXPECT_THROW(PackFolder(o), std::runtime_error);
}

TEST_F(PackFolderTest, OutputIsReproducible) {
  Put("Component/UI/a.txt", "A");
  PackFolder(Options());
  std::ifstream f1(out_ / "component/res/res_component_ui.bnd", std::ios::binary);
  std::string first((std::istreambuf_iterator<char>(f1)), {});
  // Packs over the first output, which has already been read into memory. Equal bytes mean that
  // nothing in a bundle may depend on the time or the run.
  PackFolder(Options());
  std::ifstream f2(out_ / "component/res/res_component_ui.bnd", std::ios::binary);
  std::string second((std::istreambuf_iterator<char>(f2)), {});
  EXPECT_EQ(first, second);
  for (const auto& e : fs::directory_iterator(out_ / "component/res"))  // no temporary left behind
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(PackFolderTest, BadInputIsOneClearError) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string key;
    const char* message;
  };
  const Case cases[] = {
      {"no place", {{"UI/a.txt", "A"}}, kKey, "no place in the data folder"},
      {"unknown extension", {{"Component/UI/a.exe", "A"}}, kKey, "no asset type"},
      {"empty key", {{"Component/UI/a.txt", "A"}}, "", "key"},
      {"deps not json", {{"Component/UI/a.txt", "A"}, {"bundle-deps.json", "{"}}, kKey, "bundle-deps.json"},
      {"deps cycle",
       {{"Component/UI/a.txt", "A"}, {"bundle-deps.json", R"({"res_component_ui":["res_component_b"],"res_component_b":["res_component_ui"]})"}},
       kKey, "cycle"},
      {"bad meta", {{"Component/UI/a.png", test_fixtures::MakePng(1, 1)}, {"Component/UI/a.png.meta.json", R"({"sub":3})"}}, kKey, "sub"},
  };
  for (const Case& c : cases) {
    // Clears the files and output of the case before, which would otherwise be packed along with
    // the new ones.
    fs::remove_all(base_);
    for (const auto& [rel, bytes] : c.files) Put(rel, bytes);
    PackOptions o = Options();
    o.key = c.key;
    try {
      PackFolder(o);
      // Unlike FAIL, this does not return from the test, so the remaining cases still run. An
      // exception of another type is not caught below and fails the test.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  PackOptions missing = Options();
  missing.sourceDir = (base_ / "none").string();
  EXPECT_THROW(PackFolder(missing), std::runtime_error);
}

TEST_F(PackFolderTest, CommandLineToolPacksAndDumps) {
  const char* bin = std::getenv("FH_BINARY_DIR");
  if (!bin) GTEST_SKIP() << "FH_BINARY_DIR not set";
  const fs::path tool = fs::path(bin) / "tools/bundle-pack/bundle-pack";
  if (!fs::exists(tool)) GTEST_SKIP() << "bundle-pack not built";
  Put("Component/UI/a.txt", "A");
  fs::create_directories(base_);
  // The file ends with a line break, yet the bundle opens below with the bare key, so the tool has
  // to strip it.
  std::ofstream(base_ / "key") << kKey << "\n";
  const std::string pack = tool.string() + " --source " + src_.string() + " --out " + out_.string() +
                           " --key-file " + (base_ / "key").string() + " > " + (base_ / "log").string();
  ASSERT_EQ(std::system(pack.c_str()), 0);
  EXPECT_TRUE(Open("component/res/res_component_ui.bnd"));
  const std::string dump = tool.string() + " --dump " + (out_ / "component/res/res_component_ui.bnd").string() +
                           " --key " + kKey + " > " + (base_ / "dump").string();
  ASSERT_EQ(std::system(dump.c_str()), 0);
  std::ifstream d(base_ / "dump");
  std::string text((std::istreambuf_iterator<char>(d)), {});
  EXPECT_NE(text.find("res_component_ui.bnd"), std::string::npos);
  EXPECT_NE(text.find("  a"), std::string::npos);
  const std::string wrong = tool.string() + " --dump " + (out_ / "component/res/res_component_ui.bnd").string() +
                            " --key wrong 2> " + (base_ / "err").string();
  // A wrong key must show in the exit status, which is what a calling script sees.
  EXPECT_NE(std::system(wrong.c_str()), 0);
}

}  // namespace
}  // namespace tools::bundle_pack
