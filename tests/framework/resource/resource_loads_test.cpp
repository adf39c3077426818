/*
 * Checks ResourceLoads from bundle names and manifests up to single, typed, list and asynchronous
 * asset loads, using small scrambled bundles written to a temporary folder. An environment of
 * callbacks replaces the game around it: log lines are collected in vectors, routines go to a
 * hand-stepped runner, and instantiation is only recorded. Many checks look straight into two
 * caches, bundles keyed by file name and objs keyed by bundle file name plus asset name. What is
 * stored there, including nulls, decides whether the next load reads again, so the order of calls
 * inside a test matters.
 */
#include "framework/resource/resource_loads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/res/bundle_names.h"
#include "engine/io/log.h"
#include "tests/engine/res/fixtures.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
namespace res = engine::res;
using tools::bundle_pack::BundleWriter;

// Used both to write the bundles and as the environment's scramble key; a bundle written with
// another key loads as null.
constexpr const char* kKey = "Sk7y!x9Q";
constexpr const char* kUi = "res_component_ui";                             // component/res/
constexpr const char* kFish = "res_gamemodule_fish__assetsbundleres_ui";    // fish/res/

// Steps routines the way the frame loop does: the first step at start, then once per frame
// after the asynchronous loads were completed.
struct Runner {
  struct Live {
    engine::RoutineStep step;
    engine::Wait wait;
  };
  std::vector<Live> live;
  int frame = 0;
  void Start(engine::RoutineStep step) {
    // The first step runs inside Start, and a routine that finishes there is never stored. This is
    // why some batches below complete before any frame has run.
    if (auto w = step()) live.push_back({std::move(step), std::move(*w)});
  }
  // Loads are completed before the waits are polled, so a routine waiting on one can go on in the
  // same frame.
  void Frame() {
    ++frame;
    res::PumpAsyncLoads();
    for (size_t i = 0; i < live.size();) {
      Live& l = live[i];
      // An Until wait whose condition is still false keeps the routine parked. A routine with any
      // other kind of wait is stepped again each frame.
      if (l.wait.kind == engine::Wait::Kind::Until && !l.wait.until()) {
        ++i;
        continue;
      }
      if (auto w = l.step()) {
        l.wait = std::move(*w);
        ++i;
      } else {
        // The index stays put after an erase, because the next routine has moved into this place;
        // advancing would skip it for a frame.
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
};

class ResourceLoadsTest : public ::testing::Test {
 protected:
  // The environment's functions capture the fixture and read it when called, so a test can switch
  // debug_ after the loader has been built.
  void SetUp() override {
    root_ = fhtest::MakeUniqueTempDir("resloads");
    ResourceEnv env;
    env.dataPath = [this] { return root_.string() + "/"; };
    env.ext = ".bnd";
    env.debugMode = [this] { return debug_; };
    env.scrambleKey = [] { return std::string(kKey); };
    env.logError = [this](const std::string& s) { utilErrors.push_back(s); };
    env.log = [this](const std::string& s) { utilLog.push_back(s); };
    // The engine error list is fed twice: by this callback and by the log sink below, which takes
    // everything above Info. The exact counts in the tests include both sources.
    env.engineError = [this](const std::string& s) { engineErrors.push_back(s); };
    env.startRoutine = [this](engine::RoutineStep s) { runner.Start(std::move(s)); };
    // Records the template's name and whether a copy was asked for, then returns the template
    // itself, so no scene is needed.
    env.instantiateTemplate = [this](res::ObjectTemplate& t, bool copy) -> engine::Object* {
      instantiated.push_back(t.root.name + (copy ? ":copy" : ":self"));
      return &t;
    };
    rm = std::make_unique<ResourceLoads>(env);
    logSink = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
        [this](engine::LogLevel level, std::string_view s) {
          if (level != engine::LogLevel::Info) engineErrors.emplace_back(s);
        }));
  }
  void TearDown() override {
    // The loader goes first so that the references it holds are dropped before unused assets are
    // unloaded. The sink has to be removed as well, since it captures this fixture.
    rm.reset();
    engine::Log::RemoveSink(logSink);
    res::UnloadUnusedAssets();
    fs::remove_all(root_);
  }

  // Builds the place where the loader will look: res_component_ui becomes
  // component/res/res_component_ui.bnd under the root. The folder is dereferenced unchecked, so
  // the name must be one that has a location.
  std::string PathOf(const std::string& bundle) {
    const std::string file = res::BundleFileName(bundle, ".bnd");
    return (root_ / (*res::ResourceBundleFolder(file) + file)).string();
  }
  void Write(const std::string& bundle, const BundleWriter& w) {
    tools::bundle_pack::WriteFileAtomic(PathOf(bundle), w.BuildScrambled(kKey));
  }
  // Writes the bytes as they are, with no bundle format or scrambling, to produce broken and empty
  // files. A stream does not create folders, so they are made first.
  void WriteRaw(const std::string& bundle, const std::string& bytes) {
    fs::create_directories(fs::path(PathOf(bundle)).parent_path());
    std::ofstream(PathOf(bundle), std::ios::binary) << bytes;
  }
  // A bundle with a texture (and its sprite), a text, a template and a font.
  void WriteUi(const std::string& bundle = kUi) {
    BundleWriter w(res::BundleFileName(bundle, ".bnd"));
    // The texture and its first sprite share the name Icon, so only the requested type tells them
    // apart. Together with Icon2 this entry yields two sprites, or three assets when the type is
    // general.
    auto& icon = w.Add("Icon", res::asset_type::kTexture, "Icon.png", test_fixtures::MakePng(2, 2));
    icon.subs.push_back({"Icon", res::asset_type::kSprite, nullptr});
    icon.subs.push_back({"Icon2", res::asset_type::kSprite, nullptr});
    w.Add("a", res::asset_type::kText, "a.txt", "A");
    w.Add("c", res::asset_type::kText, "c.txt", "C");
    w.Add("Panel", res::asset_type::kTemplate, "Panel.template.json", R"({"name":"Panel"})");
    w.Add("f", res::asset_type::kFont, "f.ttf", "font");
    Write(bundle, w);
  }
  // Each pair is a bundle and the bundles it depends on. The manifest is built without the
  // scramble key, unlike the asset bundles.
  void WriteManifest(const std::string& rel, const std::vector<std::pair<std::string, std::vector<std::string>>>& d) {
    tools::bundle_pack::WriteFileAtomic((root_ / rel).string(),
                                        tools::bundle_pack::BuildDependencyManifestBundle(fs::path(rel).filename().string(), d));
  }
  // Gives null both for a bundle that is not cached and for one cached as null. Tests that need
  // the difference count the key in rm->bundles.
  res::ResourceBundle* Cached(const std::string& bundle) {
    auto it = rm->bundles.find(res::BundleFileName(bundle, ".bnd"));
    return it == rm->bundles.end() ? nullptr : it->second.get();
  }

  fs::path root_;
  bool debug_ = false;
  Runner runner;
  std::vector<std::string> utilErrors, utilLog, engineErrors, instantiated;
  int logSink = 0;
  std::unique_ptr<ResourceLoads> rm;
};

TEST_F(ResourceLoadsTest, GetAssetBundNameIsTheResourceHalfOfTheRule) {
  // The folder turns into a lower-case bundle name with underscores and the last part stays as
  // written.
  EXPECT_EQ(rm->GetAssetBundName("A/B/c.png"), (std::vector<std::string>{"res_a_b", "c.png"}));
  // A slash at the very front does not count as a folder, so the bundle is plain "res" and the
  // asset keeps its slash.
  EXPECT_EQ(rm->GetAssetBundName("/c.png"), (std::vector<std::string>{"res", "/c.png"}));
}

TEST_F(ResourceLoadsTest, VariantRemapPicksTheEarliestPreferredVariant) {
  res::DependencyManifest m;
  m.variants = {"base.hd", "base.sd", "base.xx", "other.hd"};
  EXPECT_TRUE(rm->m_Variants.empty());
  EXPECT_EQ(rm->RemapVariantName("base.hd", &m), "base.hd");  // no preferences: unchanged
  rm->m_Variants = {"sd", "hd"};
  // "sd" stands first in the preferences and base.sd exists, so a request for base.hd is
  // redirected although hd is preferred too. The order of the manifest's list does not decide, and
  // other.hd has a different base name.
  EXPECT_EQ(rm->RemapVariantName("base.hd", &m), "base.sd");
  EXPECT_EQ(rm->RemapVariantName("plain", &m), "plain");  // not a variant bundle
  rm->m_Variants = {"zz"};
  EXPECT_EQ(rm->RemapVariantName("base.hd", &m), "base.hd");  // no part preferred
}

TEST_F(ResourceLoadsTest, MissingFileIsNotCachedButABadFileIsCachedAsNull) {
  // An absent file leaves no entry behind, so a bundle that arrives later, for instance by
  // download, is found without an unload.
  EXPECT_EQ(rm->LoadAssetBundle(kUi), nullptr);
  EXPECT_EQ(rm->bundles.count("res_component_ui.bnd"), 0u);
  WriteUi();
  EXPECT_NE(rm->LoadAssetBundle(kUi), nullptr);  // tried again, found now

  // The text has 19 characters and the second file has none, so the two names end in bad19 and
  // bad0 and do not share a cache entry.
  for (const std::string& bad : {std::string("not a bundle at all"), std::string()}) {
    const std::string name = "res_component_bad" + std::to_string(bad.size());
    WriteRaw(name, bad);
    engineErrors.clear();
    EXPECT_EQ(rm->LoadAssetBundle(name), nullptr);
    // The key is present with a null value, which is what keeps the loader from reading the broken
    // file again.
    ASSERT_EQ(rm->bundles.count(name + ".bnd"), 1u);
    // Two dependency lines (no manifest yet) and one line for the bad file.
    EXPECT_EQ(engineErrors.size(), 3u);
    WriteUi(name);  // a good file now, but the null stays cached until unloaded
    EXPECT_EQ(rm->LoadAssetBundle(name), nullptr);
    // Unloading also removes a null entry, and only then is the repaired file read.
    rm->UnLoadResBundle(name + ".bnd");
    EXPECT_NE(rm->LoadAssetBundle(name), nullptr);
  }
}

TEST_F(ResourceLoadsTest, BundleScrambledWithAnotherKeyLoadsAsNull) {
  BundleWriter w("res_component_other.bnd");
  w.Add("a", res::asset_type::kText, "a.txt", "A");
  tools::bundle_pack::WriteFileAtomic(PathOf("res_component_other"), w.BuildScrambled("another"));
  // A wrong key is treated like a damaged file: the result is null and the null is cached.
  EXPECT_EQ(rm->LoadAssetBundle("res_component_other"), nullptr);
  EXPECT_EQ(rm->bundles.count("res_component_other.bnd"), 1u);
}

TEST_F(ResourceLoadsTest, NamesWithoutALocationLoadNothing) {
  // The bare name "res" has no folder to load from. The direct call logs nothing through Util; the
  // one line expected below comes from the asset load, whose path has no folder and so ends at the
  // same bundle name.
  EXPECT_EQ(rm->LoadAssetBundle("res"), nullptr);
  EXPECT_EQ(rm->LoadAsset<res::TextAsset>("x.txt"), nullptr);
  ASSERT_EQ(utilErrors.size(), 1u);
  EXPECT_EQ(utilErrors[0], "x.txt----从res中获取：x.txt---失败！");
  EXPECT_TRUE(rm->bundles.empty());
}

TEST_F(ResourceLoadsTest, WithoutManifestTwoLinesThenTheBundleStillLoads) {
  WriteUi(kFish);
  EXPECT_NE(rm->LoadAssetBundle(kFish), nullptr);
  // The first line names the bundle whose dependencies were looked up and the second mentions
  // Initialize. Neither stops the load, since the bundle can be opened without knowing its
  // dependencies.
  ASSERT_EQ(engineErrors.size(), 2u);
  EXPECT_EQ(engineErrors[0], std::string(kFish) + ".bnd");
  EXPECT_NE(engineErrors[1].find("Initialize"), std::string::npos);
}

TEST_F(ResourceLoadsTest, DependenciesLoadFirstOnceAndCyclesEnd) {
  for (const char* n : {"res_component_a", "res_component_b", "res_component_c", "res_component_d"}) WriteUi(n);
  // Manifest entries carry a res/ prefix, while the cache is keyed by the bare file name. The
  // entries hold a doubled dependency and a loop from c back to a; loading a must still end, with
  // three cached bundles.
  WriteManifest("component/res/Component",
                {{"res/res_component_a.bnd", {"res/res_component_b.bnd", "res/res_component_c.bnd"}},
                 {"res/res_component_b.bnd", {"res/res_component_c.bnd", "res/res_component_c.bnd"}},
                 {"res/res_component_c.bnd", {"res/res_component_a.bnd"}},  // back to a
                 {"res/res_component_d.bnd", {"res/res_component_missing.bnd"}}});
  rm->Initialize();
  ASSERT_TRUE(rm->compManifest);
  res::ResourceBundle* a = rm->LoadAssetBundle("res_component_a");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(Cached("res_component_b"), nullptr);
  EXPECT_NE(Cached("res_component_c"), nullptr);
  EXPECT_EQ(rm->bundles.size(), 3u);
  // A cached dependency is not read again.
  res::ResourceBundle* c = Cached("res_component_c");
  // With the file deleted, a second read would fail, so getting the same pointer back proves that
  // the cache answered.
  fs::remove(PathOf("res_component_c"));
  EXPECT_EQ(rm->LoadAssetBundle("res_component_c"), c);
  // A missing dependency is skipped; the bundle itself loads.
  EXPECT_NE(rm->LoadAssetBundle("res_component_d"), nullptr);
}

TEST_F(ResourceLoadsTest, BadManifestFileLeavesTheManifestNull) {
  // The folder is made by hand because opening a stream for writing does not create it.
  fs::create_directories(root_ / "component/res");
  std::ofstream(root_ / "component/res/Component") << "garbage";
  rm->Initialize();
  EXPECT_FALSE(rm->compManifest);
  // A file that cannot be read as a manifest is reported once. The absent file below adds no line,
  // so the count stays at 1.
  EXPECT_EQ(engineErrors.size(), 1u);
  // No file: null, nothing said.
  EXPECT_FALSE(rm->LoadManifest((root_ / "nothing").string(), false));
  EXPECT_EQ(engineErrors.size(), 1u);
}

TEST_F(ResourceLoadsTest, SwitchNodeManifestLogsAndUnloadsThePreviousOne) {
  WriteManifest("fish/res/Fish", {{"res/" + std::string(kFish) + ".bnd", {}}});
  rm->SwitchNodeManifest((root_ / "fish/res/Fish").string());
  ASSERT_TRUE(rm->moduelManifest);
  ASSERT_NE(rm->nodeMFBund, nullptr);
  // This reference empties itself when the manifest is unloaded, which makes the unload visible
  // after the switch.
  Ref<res::DependencyManifest> first = rm->moduelManifest;
  EXPECT_EQ(utilLog.back(), "--------------SwitchNodeManifest:" + (root_ / "fish/res/Fish").string());
  // Switching to a file that does not exist still unloads the old manifest and leaves both fields
  // null, so dependencies of the previous module are not used by mistake.
  rm->SwitchNodeManifest((root_ / "fish/res/None").string());
  EXPECT_FALSE(first);  // unloaded with the bundle that held it
  EXPECT_FALSE(rm->moduelManifest);
  EXPECT_EQ(rm->nodeMFBund, nullptr);
}

TEST_F(ResourceLoadsTest, UnloadByNameAndByGame) {
  const char* names[] = {"res_gamemodule_fish__assetsbundleres_x", "res_gamemodule_goldfish__assetsbundleres_x",
                         "res_gamemodule_FISH__assetsbundleres_y", "res_gamemodule_bird__assetsbundleres_x"};
  // The bundles are written and loaded under lower-case names, while the asset keys added below
  // keep FISH in capitals. That lets the test check both caches for case.
  for (const char* n : names) WriteUi(res::ToLowerAscii(n));
  for (const char* n : names) ASSERT_NE(rm->LoadAssetBundle(res::ToLowerAscii(n)), nullptr) << n;
  // Null values are enough here, because removal by game looks at the keys.
  for (const char* n : names) rm->objs[std::string(n) + ".bndasset"] = nullptr;
  Ref<Asset> fishText(Cached(res::ToLowerAscii(names[0]))->LoadAsset<res::TextAsset>("a"));

  rm->UnLoadResBundle("res_not_cached.bnd");  // nothing happens
  EXPECT_EQ(rm->bundles.size(), 4u);

  // The game name is matched as a part of the key, so "fish" takes goldfish along with it. Three
  // of the four entries go from each cache and the bird stays.
  rm->RemoveResBundByGame("fish");
  EXPECT_EQ(rm->bundles.size(), 1u);
  EXPECT_EQ(rm->bundles.count("res_gamemodule_bird__assetsbundleres_x.bnd"), 1u);
  EXPECT_EQ(rm->objs.size(), 1u);  // asset keys keep their case: FISH matched too
  EXPECT_FALSE(fishText);          // unloaded with its objects
}

TEST_F(ResourceLoadsTest, TypedLoadCacheFollowsTheExactTypeRule) {
  WriteUi();
  const std::string path = "Component/UI/Icon.png";
  res::Sprite* s1 = rm->LoadAssetSprite(path);
  ASSERT_NE(s1, nullptr);
  res::ResourceBundle* b = Cached(kUi);
  // The load count rises when the bundle is asked for an asset, so the differences from this base
  // show which calls the cache answered.
  const int base = b->loadCount();
  EXPECT_EQ(rm->LoadAssetSprite(path), s1);  // sprite is its own exact type: cached
  EXPECT_EQ(b->loadCount(), base);
  // Sprite and texture share one key. A request for the other type does not accept the cached
  // object; it loads again and overwrites the entry.
  ASSERT_NE(rm->LoadAssetTexture(path), nullptr);  // replaces the sprite with the texture
  EXPECT_EQ(b->loadCount(), base + 1);
  ASSERT_NE(rm->LoadAssetTexture(path), nullptr);  // a texture is never the general type: reloads
  EXPECT_EQ(b->loadCount(), base + 2);
  EXPECT_EQ(rm->LoadAssetSprite(path), s1);  // and back again
  EXPECT_EQ(b->loadCount(), base + 3);
  EXPECT_EQ(rm->objs.size(), 1u);
  // The key is the bundle's file name followed directly by the asset name without its extension.
  EXPECT_EQ(rm->objs.count("res_component_ui.bndIcon"), 1u);

  // The key keeps the caller's case: two entries for one asset.
  EXPECT_EQ(rm->LoadAssetSprite("Component/UI/icon.png"), s1);
  EXPECT_EQ(rm->objs.size(), 2u);
  EXPECT_TRUE(utilErrors.empty());
}

TEST_F(ResourceLoadsTest, MissingAssetLogsEachTimeAndIsTriedAgain) {
  WriteUi();
  // The null stored by the first try does not count as a hit, so the second try looks again and
  // logs its own line.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rm->LoadAsset<res::TextAsset>("Component/UI/nope.txt"), nullptr);
  ASSERT_EQ(utilErrors.size(), 2u);
  EXPECT_EQ(utilErrors[1], "Component/UI/nope.txt----从res_component_ui中获取：nope.txt---失败！");
  EXPECT_EQ(rm->objs.count("res_component_ui.bndnope"), 1u);  // stored as null
}

TEST_F(ResourceLoadsTest, TypedLoadersAddTheirOwnLine) {
  WriteUi();
  struct Case {
    std::function<bool()> load;
    std::string line;
  };
  // The asset exists but is a text, so each typed loader below fails on the type and not on the
  // name.
  const std::string p = "Component/UI/a.txt";
  const Case cases[] = {
      {[&] { return rm->LoadFontAssetBundle(p) != nullptr; }, "-------font------LoadAsset fail--resName:" + p},
      {[&] { return rm->LoadTemplate(p) != nullptr; }, "-------LoadTemplate------LoadAsset fail--resName:" + p},
      {[&] { return rm->LoadTemplateOnly(p) != nullptr; }, "-------LoadTemplate------LoadAsset fail--resName:" + p},
      {[&] { return rm->LoadSkeletonDataAsset(p) != nullptr; }, "-------LoadSkeletonDataAsset------LoadAsset fail--resName:" + p},
      {[&] { return rm->LoadMaterial(p) != nullptr; }, "-------LoadMaterial------LoadAsset fail--resName:" + p},
      {[&] { return rm->LoadController(p) != nullptr; }, "-------LoadController------LoadAsset fail--resName:" + p},
  };
  for (const Case& c : cases) {
    utilErrors.clear();
    EXPECT_FALSE(c.load());
    // The general load speaks first and the typed loader adds its line after it. A caller
    // therefore sees two lines for one failure, in this order.
    ASSERT_EQ(utilErrors.size(), 2u) << c.line;
    EXPECT_EQ(utilErrors[0], p + "----从res_component_ui中获取：a.txt---失败！");
    EXPECT_EQ(utilErrors[1], c.line);
  }
  utilErrors.clear();
  EXPECT_NE(rm->LoadFontAssetBundle("Component/UI/f.ttf"), nullptr);
  EXPECT_NE(rm->LoadTemplate("Component/UI/Panel"), nullptr);
  EXPECT_NE(rm->LoadTemplateOnly("Component/UI/Panel"), nullptr);
  // LoadTemplate asks for a copy, while LoadTemplateOnly hands over the template itself; changes
  // made to the latter would reach later users.
  EXPECT_EQ(instantiated, (std::vector<std::string>{"Panel:copy", "Panel:self"}));
  EXPECT_TRUE(utilErrors.empty());
}

TEST_F(ResourceLoadsTest, ListLoads) {
  WriteUi();
  auto sprites = rm->LoadAssetSprites("Component/UI/Icon.png");
  ASSERT_TRUE(sprites);
  ASSERT_EQ(sprites->size(), 2u);
  EXPECT_EQ((*sprites)[1]->name(), "Icon2");
  const int count = Cached(kUi)->loadCount();
  EXPECT_TRUE(rm->LoadAssetSprites("Component/UI/Icon.png"));
  EXPECT_EQ(Cached(kUi)->loadCount(), count);  // same type: reused
  // The general type takes in the texture and both sprites, so there are 3 entries. The cached
  // sprite list has another type and is replaced, which costs one more load.
  EXPECT_EQ(rm->LoadAssets<Asset>("Component/UI/Icon.png")->size(), 3u);
  EXPECT_EQ(Cached(kUi)->loadCount(), count + 1);

  // An asset that exists but holds no sprite gives an empty list and no error. A name that is not
  // in the bundle gives no list at all and one line.
  auto empty = rm->LoadAssets<res::Sprite>("Component/UI/a.txt");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(utilErrors.empty());
  EXPECT_FALSE(rm->LoadAssets<res::Sprite>("Component/UI/none.png"));
  ASSERT_EQ(utilErrors.size(), 1u);
  EXPECT_EQ(utilErrors[0], "Component/UI/none.png----从res_component_ui中获取：none.png的列表资源失败！");
}

TEST_F(ResourceLoadsTest, DebugModeFindsNothingSilently) {
  WriteUi();
  // In debug mode the loads return before touching any bundle, so nothing is cached or logged
  // although the files are there.
  debug_ = true;
  EXPECT_EQ(rm->LoadAsset<res::TextAsset>("Component/UI/a.txt"), nullptr);
  EXPECT_FALSE(rm->LoadAssets<Asset>("Component/UI/a.txt"));
  EXPECT_TRUE(utilErrors.empty());
  EXPECT_TRUE(rm->bundles.empty());
  int calls = 0;
  // The batch still reports back, once and at once, with an empty list. Callers waiting for the
  // finish callback are not left hanging, and the per-asset callback is not used.
  rm->PreLoadTemplatesAsync("Component/UI/", {"a", "c"}, [&](const std::vector<Ref<Asset>>& list) {
    ++calls;
    EXPECT_TRUE(list.empty());
  }, [&](const Ref<Asset>&) { ADD_FAILURE(); });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(runner.live.empty());
}

TEST_F(ResourceLoadsTest, LoadTemplatesAtOnceDropsMissingNames) {
  WriteUi();
  std::vector<Ref<Asset>> got;
  // The missing "b" is left out, so "c" moves up to index 1. Callers cannot match results to names
  // by position here, unlike in the asynchronous batch.
  rm->LoadTemplates("Component/UI/", {"a", "b", "c"}, [&](const std::vector<Ref<Asset>>& l) { got = l; });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1]->name(), "c");
  EXPECT_EQ(utilErrors.size(), 1u);
}

TEST_F(ResourceLoadsTest, AsyncBatchKeepsOneSlotPerNameAcrossFrames) {
  WriteUi();
  std::vector<Ref<Asset>> got;
  std::vector<std::pair<std::string, int>> ones;
  int finishedAt = -1;
  // One name is handled per frame: "a" reports in frame 1, the missing "b" as null in frame 2 and
  // "c" in frame 3, when the finish callback runs too.
  rm->PreLoadTemplatesAsync(
      "Component/UI/", {"a", "b", "c"},
      [&](const std::vector<Ref<Asset>>& l) {
        got = l;
        finishedAt = runner.frame;
      },
      [&](const Ref<Asset>& a) { ones.emplace_back(a ? a->name() : "null", runner.frame); });
  // The batch has started but nothing is finished yet, because the first asset needs a frame.
  EXPECT_EQ(finishedAt, -1);
  // Five frames are more than the three needed, so the recorded finish frame shows when the batch
  // really ended.
  for (int i = 0; i < 5; ++i) runner.Frame();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]->name(), "a");
  EXPECT_FALSE(got[1]);  // missing asset: a null slot, and it still reported as loaded
  EXPECT_EQ(got[2]->name(), "c");
  EXPECT_EQ(ones, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"null", 2}, {"c", 3}}));
  EXPECT_EQ(finishedAt, 3);

  // Now cached: reloaded at once, no per-asset callback, done in the frame it starts.
  ones.clear();
  got.clear();
  finishedAt = -1;
  // Names that are all in the cache need no waiting, so the routine ends in its first step inside
  // Start.
  rm->PreLoadTemplatesAsync("Component/UI/", {"a", "c"}, [&](const std::vector<Ref<Asset>>& l) {
    got = l;
    finishedAt = runner.frame;
  }, [&](const Ref<Asset>& a) { ones.emplace_back("x", 0); });
  EXPECT_EQ(finishedAt, runner.frame);  // synchronously, before any further frame
  EXPECT_EQ(got.size(), 2u);
  EXPECT_TRUE(ones.empty());
}

TEST_F(ResourceLoadsTest, AsyncBatchEdgeCases) {
  WriteUi();
  // Missing bundle: null slot and the routine's own line, no waiting.
  std::vector<Ref<Asset>> got;
  bool done = false;
  // The folder Nowhere/ leads to the bundle res_nowhere, which has no file. The slot is kept as
  // null and the finish callback still runs, so a caller has to check each entry.
  rm->LoadTemplatesAsync("Nowhere/", {"a"}, [&](const std::vector<Ref<Asset>>& l) {
    got = l;
    done = true;
  });
  EXPECT_TRUE(done);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0]);
  ASSERT_EQ(utilErrors.size(), 1u);
  EXPECT_EQ(utilErrors[0], "LoadTemplatesAsync ----从res_nowhere中获取：a---失败！");

  // Empty list: called in the frame it starts.
  done = false;
  rm->LoadTemplatesAsync("Component/UI/", {}, [&](const std::vector<Ref<Asset>>& l) { done = l.empty(); });
  EXPECT_TRUE(done);

  // Nil callbacks still load and cache.
  rm->PreLoadTemplatesAsync("Component/UI/", {"a", "c"}, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) runner.Frame();
  // The square brackets would add a null entry for an absent key, so the stored value is tested
  // and not just the presence of the key.
  EXPECT_TRUE(rm->objs["res_component_ui.bnda"]);
  EXPECT_TRUE(rm->objs["res_component_ui.bndc"]);
  EXPECT_TRUE(runner.live.empty());
}

}  // namespace
}  // namespace framework
