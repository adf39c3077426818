// Skins on the frame-stepping fixture: skin paths, what wake and start paint, skin changes
// through the manager and per behaviour, failed loads, and the script surface.

#include <gtest/gtest.h>

#include <map>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/res/res_lua.h"
#include "framework/skin/skin_lua.h"
#include "framework/skin/skin_manager.h"

namespace framework {
namespace {

using engine::LogLevel;
using engine::SceneObject;
using engine::res::Sprite;
using engine::res::Texture2D;

// Feeds the shared SkinManager from in-memory maps instead of bundles, and checks which sprite
// each image shows and which files were asked for. Both loader hooks append every requested path
// to loads, so an empty or short list proves that the cache was used. Make builds an object whose
// behaviour wakes at once, and the first step then runs its start. Because the manager is a
// singleton, it is cleared before and after each test so that no sprites or behaviours carry over.
class Skins : public ::testing::Test {
 protected:
  Skins() : mgr(SkinManager::GetInstance()) {
    mgr->Clear();
    mgr->skinIndex = 1;
    mgr->SetLoadPath("Component/Skins");
    // The path is recorded before the lookup, so misses count as loads too. A missing sprite also
    // logs an error of its own, next to those of the skin code.
    mgr->loadSprite = [this](const std::string& path) -> Sprite* {
      loads.push_back(path);
      auto it = sprites.find(path);
      if (it == sprites.end()) engine::Log::Error("no sprite " + path);
      return it == sprites.end() ? nullptr : it->second.get();
    };
    mgr->loadTexture = [this](const std::string& path) -> engine::res::Texture* {
      loads.push_back(path);
      auto it = textures.find(path);
      return it == textures.end() ? nullptr : it->second.get();
    };
    // The gaps matter to the tests: logo exists in skin 1 only, skin_bar in skin 2 only, and skin
    // 3 has nothing.
    for (const char* p : {"skin1/skin1_btn", "skin2/skin2_btn", "skin1/logo", "skin2/skin2_bar"}) AddSprite(p);
    auto t = std::make_unique<Texture2D>();
    t->set_name("hall_background");
    t->width = 64;
    t->height = 32;
    // Backgrounds are looked up as .jpg textures, while the other skins are .png sprites.
    textures["Component/Skins/skin1/hall_background.jpg"] = std::move(t);
  }
  ~Skins() override { mgr->Clear(); }
  // The map owns the sprite and the returned pointer is borrowed. For example, skin1/logo is
  // stored as Component/Skins/skin1/logo.png, the full path the manager asks for.
  Sprite* AddSprite(const std::string& p) {
    auto s = std::make_unique<Sprite>();
    s->set_name(p);
    Sprite* raw = s.get();
    sprites["Component/Skins/" + p + ".png"] = std::move(s);
    return raw;
  }
  // Pass only names given to AddSprite, since indexing the map with an unknown one inserts a null
  // entry.
  Sprite* SpriteAt(const std::string& p) { return sprites["Component/Skins/" + p + ".png"].get(); }
  // An object with an image and a skin behaviour of that name; `preset` is shown from the start.
  SkinBehaviour* Make(const std::string& skinName, Sprite* preset = nullptr) {
    SceneObject* o = SceneObject::Create("Btn_" + skinName);
    // Inactive objects do not wake, so the image and the skin name can be set first. Otherwise the
    // behaviour would wake with an empty name.
    o->SetActive(false);
    o->AddComponent<engine::ui::Image>()->set_sprite(preset);
    auto* b = o->AddComponent<SkinBehaviour>();
    b->skinName = skinName;  // set in the scene, before it wakes
    o->SetActive(true);
    return b;
  }
  Sprite* Shown(SkinBehaviour* b) { return b->GetComponent<engine::ui::Image>()->sprite(); }

  engine::TestRuntime rt;
  std::shared_ptr<SkinManager> mgr;
  std::map<std::string, std::unique_ptr<Sprite>> sprites;
  std::map<std::string, std::unique_ptr<Texture2D>> textures;
  std::vector<std::string> loads;
};

// Each occurrence of the word is replaced, not just the prefix: skin_skinny in skin 3 becomes
// skin3_skin3ny. Names without the word, and the empty name, come back unchanged.
TEST(SkinPaths, EverySkinWordTakesTheNumber) {
  struct Case {
    const char* name;
    int skin;
    const char* path;
  };
  const Case cases[] = {{"skin_btn", 2, "skin2_btn"}, {"btn", 2, "btn"}, {"skin_skinny", 3, "skin3_skin3ny"},
                        {"", 1, ""},                 {"myskin", 12, "myskin12"}};
  for (const Case& c : cases) EXPECT_EQ(SkinBehaviour::SkinPathOf(c.name, c.skin), c.path) << c.name;
}

// Waking only consults the cache, and start does the loading. The path is the load path, the
// folder skin1, the name with its number filled in, and .png.
TEST_F(Skins, StartLoadsTheSpriteOfItsSkinName) {
  SkinBehaviour* b = Make("skin_btn");
  EXPECT_EQ(b->manager, mgr);
  EXPECT_EQ(Shown(b), nullptr);  // nothing cached at wake
  rt.Step();
  EXPECT_EQ(Shown(b), SpriteAt("skin1/skin1_btn"));
  EXPECT_EQ(loads, (std::vector<std::string>{"Component/Skins/skin1/skin1_btn.png"}));
  // A second behaviour of the same name shows the cached sprite when enabled.
  SkinBehaviour* c = Make("skin_btn");
  EXPECT_EQ(Shown(c), SpriteAt("skin1/skin1_btn"));
}

// A sprite already on the image suppresses the load at start, so two frames pass without a
// request. Replace overrides it regardless.
TEST_F(Skins, APresetSpriteStaysUntilASkinChange) {
  Sprite* preset = AddSprite("preset");
  SkinBehaviour* b = Make("skin_btn", preset);
  rt.Step(2);
  EXPECT_EQ(Shown(b), preset);
  EXPECT_TRUE(loads.empty());
  mgr->Replace(2);
  EXPECT_EQ(Shown(b), SpriteAt("skin2/skin2_btn"));
}

TEST_F(Skins, ReplaceLoadsEachRegisteredBehavioursSpriteOnce) {
  SkinBehaviour* a = Make("skin_btn");
  SkinBehaviour* l = Make("logo");
  rt.Step();
  // Forget the loads made at start, so that only those caused by Replace are counted.
  loads.clear();
  // Replacing with the skin already in use requests nothing.
  mgr->Replace(1);
  EXPECT_TRUE(loads.empty());
  mgr->Replace(2);
  EXPECT_EQ(a->currentSkin, 2);
  EXPECT_EQ(Shown(a), SpriteAt("skin2/skin2_btn"));
  // A name without "skin" is one cache entry in every skin: loaded once, in skin 1.
  EXPECT_EQ(Shown(l), SpriteAt("skin1/logo"));
  EXPECT_EQ(loads, (std::vector<std::string>{"Component/Skins/skin2/skin2_btn.png"}));
  mgr->Replace(1);
  EXPECT_EQ(Shown(a), SpriteAt("skin1/skin1_btn"));  // still cached
  EXPECT_EQ(loads.size(), 1u);
}

// This name goes through loadTexture, and the manager wraps the result in a sprite covering the
// full 64 by 32 pixels, with its pivot in the middle. LoadSprite fills the cache that GetSprite
// then reads.
TEST_F(Skins, BackgroundsAreCentredSpritesOfAWholeTexture) {
  EXPECT_TRUE(mgr->LoadSprite("hall_background", nullptr));
  Sprite* s = mgr->GetSprite("hall_background");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->texture.get(), textures["Component/Skins/skin1/hall_background.jpg"].get());
  EXPECT_EQ(std::vector<float>(s->rect, s->rect + 4), (std::vector<float>{0, 0, 64, 32}));
  EXPECT_EQ(std::vector<float>(s->pivot, s->pivot + 2), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(loads, (std::vector<std::string>{"Component/Skins/skin1/hall_background.jpg"}));
}

TEST_F(Skins, FailedLoadsKeepWhatTheImageShows) {
  SkinBehaviour* b = Make("skin_btn");
  rt.Step();
  Sprite* before = Shown(b);
  rt.log().Clear();
  // The new name is kept only if its sprite loads. On failure two errors are logged, one with the
  // requested name and one with the object's name.
  b->ReplaceSkin(std::string("other"));
  EXPECT_EQ(b->skinName, "skin_btn");
  EXPECT_EQ(Shown(b), before);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "load skin error other"));
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "load skin error Btn_skin_btn"));
  b->ReplaceSkin(3);  // no skin 3 sprite: the number changes, the sprite stays
  EXPECT_EQ(b->currentSkin, 3);
  EXPECT_EQ(Shown(b), before);
  // The behaviour is at 3 and the manager still at 1, so this looks for skin3_bar in the folder
  // skin1.
  b->ReplaceSkin(std::string("skin_bar"));  // skin3_bar is not there either
  EXPECT_EQ(b->skinName, "skin_btn");
  // The folder follows the manager's number, the name the behaviour's.
  mgr->Replace(2);
  EXPECT_EQ(b->currentSkin, 2);
  // Replace(2) has brought both numbers to 2, so the same request now resolves to skin2/skin2_bar
  // and succeeds.
  b->ReplaceSkin(std::string("skin_bar"));
  EXPECT_EQ(b->skinName, "skin_bar");
  EXPECT_EQ(Shown(b), SpriteAt("skin2/skin2_bar"));
  rt.log().Clear();
  mgr->SetLoadPath("");
  // An empty load path is refused even for a name that was loaded earlier in this test.
  EXPECT_FALSE(mgr->LoadSprite("skin1_btn", nullptr));
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "skin manager : load path is null"));
}

TEST_F(Skins, ClearedOrDestroyedBehavioursAreNotTold) {
  SkinBehaviour* a = Make("skin_btn");
  SkinBehaviour* b = Make("skin_btn");
  rt.Step();
  ASSERT_EQ(mgr->skinBehaviours.size(), 2u);
  // The behaviour leaves the manager's list as part of its destruction, which is checked after the
  // following step.
  engine::Object::Destroy(b->sceneObject());
  rt.Step();
  EXPECT_EQ(mgr->skinBehaviours.size(), 1u);
  // Clear drops the cached sprites and the registrations together. A behaviour that is still alive
  // then misses later skin changes and stays at skin 1.
  mgr->Clear();
  EXPECT_TRUE(mgr->skins.empty());
  mgr->Replace(2);
  EXPECT_EQ(a->currentSkin, 1);
  EXPECT_EQ(a->manager, mgr);  // it keeps its manager
}

// The string and number forms of ReplaceSkin are both reached from Lua. After Replace(2) and
// skin_bar the image shows skin2_bar. The final ReplaceSkin(1) changes the number, but its load
// fails and the image keeps that sprite.
TEST_F(Skins, ScriptsChangeSkins) {
  SkinBehaviour* b = Make("skin_btn");
  rt.Step();
  engine::lua::LuaVm vm;
  {
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterEngineCoreLua(r);
    engine::res::RegisterResLua(r);
    RegisterSkinLua(r);
  }
  vm.SetGlobal("b", engine::lua::Value(static_cast<engine::Object*>(b)));
  vm.DoString(R"(
    local m = SkinManager.GetInstance()
    assert(m.skinIndex == 1)
    assert(m:GetSprite("skin1_btn") ~= nil and m:GetSprite("none") == nil)
    m:Replace(2)
    assert(m.skinIndex == 2 and b.skinName == "skin_btn")
    b:ReplaceSkin("skin_bar")
    assert(b.skinName == "skin_bar")
    b:ReplaceSkin(1)
  )");
  EXPECT_EQ(b->currentSkin, 1);
  EXPECT_EQ(Shown(b), SpriteAt("skin2/skin2_bar"));  // skin1_bar does not exist
}

}  // namespace
}  // namespace framework
