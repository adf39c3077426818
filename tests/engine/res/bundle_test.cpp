/*
 * Builds bundles in memory with the packing tool's writer, opens them again, and checks typed
 * loading, sub-assets, pumped async loads, unloading and the refusal of damaged input. Bundles
 * hand out plain pointers to assets they load once, so handles are used wherever an asset may end.
 * Dependency order, media and scene parsing and the builtin bundle are checked on their own
 * afterwards.
 */
#include "engine/res/bundle.h"

#include <gtest/gtest.h>

#include "engine/res/asset_decode.h"
#include "engine/res/builtin.h"
#include "engine/io/log.h"
#include "tests/engine/res/fixtures.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace engine::res {
namespace {

using tools::bundle_pack::BundleWriter;
// The same key scrambles the sample and opens it; the bad-bytes cases use a variant with another
// last character and one cut to four characters.
constexpr const char* kKey = "Sk7y!x9Q";

// Collects the log lines written during its own lifetime. The sink holds the address of this
// object, so a copy would remove the same sink a second time while its own lines stayed empty;
// copying is therefore deleted.
struct LogCapture {
  std::vector<std::string> lines;
  // Declared after the vector, so the callback has a constructed vector to write to from the
  // moment it is registered.
  int sink = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
      [this](engine::LogLevel, std::string_view l) { lines.emplace_back(l); }));
  LogCapture() = default;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { engine::Log::RemoveSink(sink); }
};

BundleWriter SampleWriter() {
  BundleWriter w("res_component_sample.bnd");
  w.Add("readme", asset_type::kText, "readme.txt", "hello");
  w.Add("Message.lua", asset_type::kText, "Message.lua.bytes", "return 1");
  auto& icon = w.Add("Icon", asset_type::kTexture, "Icon.png", test_fixtures::MakePng(4, 2));
  // The first sprite has no data of its own and covers the whole 4 by 2 texture; the second names
  // its rectangle and pivot. Their order matters, because a plain sprite request returns the
  // first.
  icon.subs.push_back({"Icon", asset_type::kSprite, nullptr});
  icon.subs.push_back({"Icon_half", asset_type::kSprite, {{"rect", {0, 0, 2, 2}}, {"pivot", {0, 1}}}});
  w.Add("photo", asset_type::kTexture, "photo.jpg", test_fixtures::MakeJpeg(8, 8));
  w.Add("click", asset_type::kAudio, "click.wav", test_fixtures::MakeWav(2, 8000, 4000));
  w.Add("Panel", asset_type::kTemplate, "Panel.template.json",
        R"({"name":"Panel","layer":5,"components":[{"type":"Image","values":{"color":[1,0,0,1]}}],
            "children":[{"name":"Title","active":false}]})");
  w.Add("mat", asset_type::kMaterial, "mat.mat.json", R"({"shader":"UI/Default","properties":{}})");
  w.AddDependency("res_component_base.bnd");
  return w;
}

// On failure the reason is reported here and null is returned.
std::unique_ptr<ResourceBundle> OpenSample() {
  std::string error;
  auto b = ResourceBundle::OpenScrambled(SampleWriter().BuildScrambled(kKey), kKey, &error);
  EXPECT_TRUE(b) << error;
  return b;
}

TEST(ResourceBundle, LoadsTypedAssetsByNameOrFileIgnoringCase) {
  auto b = OpenSample();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->bundleName(), "res_component_sample.bnd");
  EXPECT_EQ(b->dependencies(), std::vector<std::string>{"res_component_base.bnd"});

  auto* text = b->LoadAsset<TextAsset>("README");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "hello");
  EXPECT_EQ(text->name(), "readme");
  EXPECT_EQ(text->file(), "readme.txt");
  ASSERT_TRUE(b->LoadAsset<TextAsset>("Message.lua.bytes"));
  EXPECT_EQ(b->LoadAsset<TextAsset>("message.lua.bytes")->text(), "return 1");

  auto* tex = b->LoadAsset<Texture>("icon");
  ASSERT_TRUE(tex);
  // The request was for the base type, so the exact type behind the pointer is compared to show
  // that a Texture2D was made.
  EXPECT_EQ(typeid(*tex), typeid(Texture2D));
  EXPECT_EQ(tex->width, 4);
  EXPECT_EQ(tex->height, 2);
  auto* jpg = b->LoadAsset<Texture2D>("photo");
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->format, "jpeg");
  EXPECT_EQ(jpg->width, 8);

  // A sprite request finds the texture's first sprite.
  auto* sprite = b->LoadAsset<Sprite>("icon");
  ASSERT_TRUE(sprite);
  // The sprite must point to the very texture object loaded before, not to a second decoded copy.
  EXPECT_EQ(sprite->texture.get(), tex);
  EXPECT_FLOAT_EQ(sprite->rect[2], 4);

  auto* clip = b->LoadAsset<AudioClip>("click");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels, 2);
  // 4000 samples at 8000 per second last 0.5 s, whatever the number of channels.
  EXPECT_FLOAT_EQ(clip->length, 0.5f);

  auto* tpl = b->LoadAsset<ObjectTemplate>("panel");
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->root.layer, 5);
  ASSERT_EQ(tpl->root.components.size(), 1u);
  EXPECT_EQ(tpl->root.components[0].type, "Image");
  ASSERT_EQ(tpl->root.children.size(), 1u);
  EXPECT_FALSE(tpl->root.children[0].active);
  EXPECT_EQ(b->LoadAsset<Material>("mat")->shader, "UI/Default");

  // Wrong type or unknown name: null. The same entry loads as the same object.
  EXPECT_EQ(b->LoadAsset<AudioClip>("readme"), nullptr);
  EXPECT_EQ(b->LoadAsset<Asset>("nothing"), nullptr);
  // Comparing pointers shows that a repeated load returns the same object, even when asked for
  // through the base type.
  EXPECT_EQ(b->LoadAsset<Asset>("readme"), text);
}

TEST(ResourceBundle, LoadWithSubAssetsListsMainThenSubs) {
  auto b = OpenSample();
  auto all = b->LoadAssetWithSubAssets("icon", &IsA<Asset>);
  ASSERT_TRUE(all);
  // The three are the texture and its two sprites. The filter applies to main and sub-assets
  // alike, so asking for sprites below leaves two and shifts Icon_half to index 1.
  ASSERT_EQ(all->size(), 3u);
  EXPECT_NE(dynamic_cast<Texture2D*>((*all)[0]), nullptr);
  auto sprites = b->LoadAssetWithSubAssets("icon", &IsA<Sprite>);
  ASSERT_TRUE(sprites);
  ASSERT_EQ(sprites->size(), 2u);
  EXPECT_EQ((*sprites)[1]->name(), "Icon_half");
  EXPECT_FLOAT_EQ(static_cast<Sprite*>((*sprites)[1])->pivot[1], 1);
  // Exists but holds nothing of the type: empty; does not exist: none.
  auto none = b->LoadAssetWithSubAssets("readme", &IsA<Sprite>);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(b->LoadAssetWithSubAssets("missing", &IsA<Asset>));
}

TEST(ResourceBundle, AsyncLoadCompletesAtThePump) {
  auto b = OpenSample();
  auto req = b->LoadAssetAsync("readme", &IsA<TextAsset>);
  auto miss = b->LoadAssetAsync("missing", &IsA<TextAsset>);
  EXPECT_FALSE(req->isDone);
  // Requests, including those for unknown names, finish only in this call; until then the caller
  // sees them as not done.
  PumpAsyncLoads();
  EXPECT_TRUE(req->isDone);
  EXPECT_TRUE(req->asset);
  EXPECT_TRUE(miss->isDone);
  EXPECT_FALSE(miss->asset);
  // A request whose bundle is gone completes with nothing.
  auto late = b->LoadAssetAsync("readme", &IsA<TextAsset>);
  // The bundle goes while the request is still queued, so the pump has to notice this instead of
  // reaching into a destroyed object.
  b.reset();
  PumpAsyncLoads();
  EXPECT_TRUE(late->isDone);
  EXPECT_FALSE(late->asset);
}

TEST(ResourceBundle, UnloadDestroysLoadedAssetsOnlyWhenAsked) {
  auto b = OpenSample();
  Ref<Asset> kept(b->LoadAsset<TextAsset>("readme"));
  // Unloading without destroying leaves the asset usable but ends the bundle's own service: the
  // next load from it gives null.
  b->Unload(false);
  EXPECT_TRUE(kept);
  EXPECT_EQ(b->LoadAsset<Asset>("readme"), nullptr);
  b.reset();
  EXPECT_TRUE(kept);  // outlives its bundle until unused assets are dropped
  // The handle still refers to the asset, yet the asset is dropped, so holding a handle does not
  // count as use.
  UnloadUnusedAssets();
  EXPECT_FALSE(kept);

  auto c = OpenSample();
  Ref<Asset> gone(c->LoadAsset<Texture2D>("icon"));
  // The sprite was loaded from the same entry as the texture, and a full unload has to destroy
  // both.
  Ref<Asset> sprite(c->LoadAsset<Sprite>("icon"));
  c->Unload(true);
  EXPECT_FALSE(gone);
  EXPECT_FALSE(sprite);
}

TEST(ResourceBundle, BadBytesOpenAsNullWithOneReason) {
  const std::vector<uint8_t> good = SampleWriter().BuildScrambled(kKey);
  // n must not exceed the size of the good bytes, since the end iterator is computed without a
  // check.
  auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string key;
  };
  // Each case has to end in null with a reason in the error text. The near-miss key and the cut of
  // a single byte show that small differences are noticed too.
  const Case cases[] = {
      {"empty", {}, kKey},
      {"not a bundle", std::vector<uint8_t>(3000, 'x'), kKey},
      {"other key", good, "another!"},
      {"key differing in its last character", good, "Sk7y!x9R"},
      {"shorter key", good, "Sk7y"},
      {"plain read as scrambled", SampleWriter().Build(), kKey},
      {"truncated head", truncated(10), kKey},
      {"truncated middle", truncated(good.size() / 2), kKey},
      {"truncated tail", truncated(good.size() - 1), kKey},
      {"empty key", good, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ResourceBundle::OpenScrambled(c.bytes, c.key, &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ResourceBundle, DamagedAssetDataFailsThatLoadWithOneLine) {
  std::string noise(4000, '\0');
  uint32_t x = 12345;
  // The unsigned arithmetic wraps, which is well defined, and the top byte is taken because the
  // low bits of such a generator repeat quickly. The result hardly compresses, so the noise fills
  // most of the bundle.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  BundleWriter w("res_component_noise.bnd");
  w.Add("noise", asset_type::kText, "noise.bytes", noise);
  w.Add("ok", asset_type::kText, "ok.txt", "fine");
  std::vector<uint8_t> bytes = w.Build();
  // The flipped byte hits the asset's data and not the manifest, so the bundle still opens and the
  // damage shows only when that asset is loaded.
  bytes[bytes.size() / 2] ^= 0xFF;  // inside the incompressible noise
  std::string error;
  auto b = ResourceBundle::Open(bytes, &error);
  ASSERT_TRUE(b) << error;
  // Capturing starts after the bundle is open, so the single line counted below comes from the
  // failed load.
  LogCapture log;
  EXPECT_EQ(b->LoadAsset<TextAsset>("noise"), nullptr);
  EXPECT_EQ(log.lines.size(), 1u);
  ASSERT_TRUE(b->LoadAsset<TextAsset>("ok"));
}

TEST(ResourceBundle, ManifestProblemsAreNotABundle) {
  // The archive built for each row holds only f.txt, so the entry for g.txt points to nothing. "f"
  // and "F" clash because names are compared without regard to case.
  const std::pair<const char*, std::string> manifests[] = {
      {"not json", "{"},
      {"not an object", "[]"},
      {"no assets", R"({"name":"x"})"},
      {"unknown type", R"({"assets":[{"name":"f","type":"Bogus","file":"f.txt"}]})"},
      {"missing file", R"({"assets":[{"name":"g","type":"Text","file":"g.txt"}]})"},
      {"listed twice", R"({"assets":[{"name":"f","type":"Text","file":"f.txt"},{"name":"F","type":"Text","file":"f.txt"}]})"},
      {"name not text", R"({"assets":[{"name":3,"type":"Text","file":"f.txt"}]})"},
      {"sprite under text", R"({"assets":[{"name":"f","type":"Text","file":"f.txt","sub":[{"name":"s","type":"Sprite"}]}]})"},
      {"deps not a list", R"({"assets":[],"dependencies":"a"})"},
  };
  for (const auto& [what, text] : manifests) {
    BundleWriter w("x");
    w.Add("f", asset_type::kText, "f.txt", "1");
    std::vector<uint8_t> bytes = w.BuildWithManifest(text);
    std::string error;
    EXPECT_EQ(ResourceBundle::Open(bytes, &error), nullptr) << what;
    EXPECT_NE(error.find("manifest"), std::string::npos) << what << ": " << error;
  }
}

TEST(DependencyManifest, AllDependenciesComeBeforeTheirDependantsAndCyclesEnd) {
  DependencyManifest m;
  m.direct = {{"res/a", {"res/b", "res/c"}}, {"res/b", {"res/c", "res/d"}}, {"res/c", {}},
              {"res/d", {"res/a"}},  // cycle back to a
              {"res/self", {"res/self"}}};
  // From a the walk enters b first, then c and d; the way from d back to a is cut because a is
  // already visited. So c and d are listed before b, and a itself is left out.
  EXPECT_EQ(m.GetAllDependencies("res/a"), (std::vector<std::string>{"res/c", "res/d", "res/b"}));
  EXPECT_EQ(m.GetAllDependencies("res/d"), (std::vector<std::string>{"res/c", "res/b", "res/a"}));
  EXPECT_TRUE(m.GetAllDependencies("res/self").empty());
  EXPECT_TRUE(m.GetAllDependencies("res/unknown").empty());
}

TEST(AssetDecode, WavHeaderAndBadMedia) {
  AudioClip c;
  ASSERT_TRUE(ReadWavHeader(test_fixtures::MakeWav(1, 44100, 44100), &c));
  EXPECT_FLOAT_EQ(c.length, 1.0f);
  EXPECT_EQ(c.samples, 44100);
  // The cut keeps the 44 header bytes and 500 data bytes. At two bytes a sample that is 250
  // samples, or 0.25 s at 1000 per second, so the length follows the data present and not the size
  // in the header.
  std::string cut = test_fixtures::MakeWav(1, 1000, 1000).substr(0, 44 + 500);
  ASSERT_TRUE(ReadWavHeader(cut, &c));
  EXPECT_FLOAT_EQ(c.length, 0.25f);
  EXPECT_FALSE(ReadWavHeader("RIFF", &c));
  // The explicit length of 24 is needed because the text contains zero bytes, where a plain string
  // constructor would stop.
  EXPECT_FALSE(ReadWavHeader(std::string("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd", 24), &c));  // data before fmt

  std::string error;
  EXPECT_EQ(DecodeAsset(asset_type::kTexture, "not an image", nullptr, &error), nullptr);
  EXPECT_EQ(DecodeAsset(asset_type::kTemplate, R"({"name":1})", nullptr, &error), nullptr);
  EXPECT_EQ(DecodeAsset(asset_type::kMaterial, "{", nullptr, &error), nullptr);
}

TEST(SceneFile, ParsesTreesAndRejectsBadShapes) {
  SceneFile f = ParseSceneFile(nlohmann::json::parse(
      R"({"name":"Main","roots":[{"name":"GameManager","tag":"GM","transform":{"localPosition":[1,2,3]},
          "components":[{"type":"Main","values":{"isPCPackage":true}}]},{"name":"UIRoot"}]})"));
  EXPECT_EQ(f.name, "Main");
  ASSERT_EQ(f.roots.size(), 2u);
  EXPECT_EQ(f.roots[0].tag, "GM");
  EXPECT_EQ(f.roots[0].components[0].values["isPCPackage"], true);
  // A node without a tag gets this default.
  EXPECT_EQ(f.roots[1].tag, "Untagged");

  nlohmann::json deep = {{"name", "leaf"}};
  // Each round wraps the tree in one more parent, which takes it past the permitted depth. Only
  // the nesting is wrong here, since each node has a valid shape.
  for (int i = 0; i < kMaxSceneDepth + 2; ++i) deep = {{"name", "n"}, {"children", {deep}}};
  const nlohmann::json bad[] = {
      nlohmann::json::parse(R"([1])"),
      nlohmann::json::parse(R"({"layer":"x"})"),
      nlohmann::json::parse(R"({"components":[{"values":{}}]})"),
      nlohmann::json::parse(R"({"components":[{"type":"A","values":[]}]})"),
      nlohmann::json::parse(R"({"children":{}})"),
      deep,
  };
  // The printed text is cut to 60 characters so that the deep tree does not flood a failure
  // message.
  for (const auto& j : bad) EXPECT_THROW(ParseSceneNode(j), std::runtime_error) << j.dump().substr(0, 60);
}

}  // namespace
}  // namespace engine::res

namespace engine::res {
namespace {

TEST(BuiltinResources, LoadsByPathWithoutExtensionFromAPlainBundle) {
  fhtest::TempDir own("fh_builtin");
  const std::string path = (own.path() / "builtin.bnd").string();
  BundleWriter w("builtin.bnd");
  w.Add("versionInfo", asset_type::kText, "versionInfo.txt", "3_17");
  w.Add("loadingBgm", asset_type::kAudio, "loadingBgm.wav", test_fixtures::MakeWav(1, 1000, 500));
  tools::bundle_pack::WriteFileAtomic(path, w.Build());
  BuiltinResources b;
  ASSERT_TRUE(b.Open(path));
  ASSERT_NE(b.Load<TextAsset>("versionInfo"), nullptr);
  EXPECT_EQ(b.Load<TextAsset>("versionInfo")->text(), "3_17");
  // The folder and the extension of the request are ignored: the asset was stored as a .wav
  // without a folder and is still found.
  EXPECT_NE(b.Load<AudioClip>("sounds/loadingBgm.mp3"), nullptr);
  EXPECT_EQ(b.Load<AudioClip>("versionInfo"), nullptr);
  EXPECT_EQ(b.Load<Asset>("nothing"), nullptr);
  // With the file gone, the same path serves below as one that cannot be opened.
  std::remove(path.c_str());

  LogCapture log;
  BuiltinResources missing;
  EXPECT_FALSE(missing.Open(path));
  EXPECT_EQ(missing.Load<Asset>("versionInfo"), nullptr);
  // The failed open and the load after it log one line between them.
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace engine::res
