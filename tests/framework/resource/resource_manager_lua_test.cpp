// ResourceManager as the scripts see it: a registry manager on a scene object, called from Lua,
// with its batch routines stepped by the frame loop.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"
#include "engine/res/bundle_names.h"
#include "engine/res/res_lua.h"
#include "engine/res/scene_file.h"
#include "framework/core/core_lua.h"
#include "framework/resource/resource_lua.h"
#include "framework/resource/resource_manager.h"
#include "tests/engine/res/fixtures.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
namespace res = engine::res;
// Packs a small bundle into a temporary folder, points a ResourceManager at it and lets Lua do the
// loading and most of the checking. The fixture writes the bundle first, then registers the
// bindings, then hands the manager to the scripts as the global rm. Failed loads end up in errors
// through the manager's log hook, so a test can count them. The first test needs no frames, while
// the second steps the runtime until its batch has been delivered.
constexpr const char* kKey = "Sk7y!x9Q";

class ResourceManagerLua : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fhtest::MakeUniqueTempDir("rm_lua");
    tools::bundle_pack::BundleWriter w("res_component_ui.bnd");
    auto& icon = w.Add("Icon", res::asset_type::kTexture, "Icon.png", test_fixtures::MakePng(2, 2));
    // The sprite is a sub-asset of the texture under the same name, so one path,
    // Component/UI/Icon.png, can answer a typed sprite load whose texture is 2 pixels wide.
    icon.subs.push_back({"Icon", res::asset_type::kSprite, nullptr});
    w.Add("a", res::asset_type::kText, "a.txt", "A");
    w.Add("c", res::asset_type::kText, "c.txt", "C");
    w.Add("Panel", res::asset_type::kTemplate, "Panel.template.json", R"({"name":"Panel"})");
    // The key used here must equal the one scrambleKey returns below, and the lower-case path must
    // match what the manager derives from Component/UI/, which is res_component_ui.
    tools::bundle_pack::WriteFileAtomic((dir_ / "component/res/res_component_ui.bnd").string(), w.BuildScrambled(kKey));

    engine::lua::Registry r(&vm);
    // Component has to be registered before Transform and Behaviour, because both name it as their
    // base. Each guard skips a type that already has type info.
    if (!engine::meta::TypeOf<engine::Component>()) r.Class<engine::Component>("Component");
    if (!engine::meta::TypeOf<engine::Transform>()) r.Class<engine::Transform>("Transform").Base<engine::Component>();
    if (!engine::meta::TypeOf<engine::Behaviour>()) r.Class<engine::Behaviour>("Behaviour").Base<engine::Component>();
    if (!engine::meta::TypeOf<Base>()) RegisterBaseLua(r);
    if (!engine::meta::TypeOf<Manager>()) RegisterManagerLua(r);
    res::RegisterResLua(r);
    RegisterResourceManagerLua(r);

    // A bare object with the node's name is enough for the Panel template. The builder is global
    // state, so TearDown takes it out again.
    res::SetSceneBuilder([](const res::SceneNode& n, engine::Object*) -> engine::Object* {
      return engine::SceneObject::Create(n.name);
    });
    rm = engine::SceneObject::Create("GameManager")->AddComponent<ResourceManager>();
    // The path ends in a slash because the manager gets it as a plain string prefix.
    rm->env().dataPath = [this] { return dir_.string() + "/"; };
    rm->env().scrambleKey = [] { return std::string(kKey); };
    rm->env().logError = [this](const std::string& s) { errors.push_back(s); };
    vm.SetGlobal("rm", engine::lua::Value(static_cast<engine::Object*>(rm)));
  }
  void TearDown() override {
    res::SetSceneBuilder(nullptr);
    fs::remove_all(dir_);
  }

  // Members are destroyed in reverse order, so the runtime, declared first, outlives the Lua state
  // and its references to engine objects.
  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
  fs::path dir_;
  ResourceManager* rm = nullptr;
  std::vector<std::string> errors;
};

// LoadTemplates calls back before it returns and drops what it could not load: a, b, c gives a
// list of two, with C moved up to index 2. A nil callback is accepted.
TEST_F(ResourceManagerLua, ScriptsLoadTypedAndBatchAssets) {
  vm.DoString(R"(
    local s = rm:LoadAssetSprite("Component/UI/Icon.png")
    assert(s ~= nil and s.name == "Icon" and s.texture.width == 2)
    assert(rm:LoadAssetSprite("Component/UI/Icon.png") == s)
    assert(rm:LoadAssetSprite("Component/UI/none.png") == nil)
    local names = rm:GetAssetBundName("Component/UI/Icon.png")
    assert(names[1] == "res_component_ui" and names[2] == "Icon.png")
    assert(#rm:LoadAssetSprites("Component/UI/Icon.png") == 1)
    local t = rm:LoadTemplate("Component/UI/Panel")
    assert(t ~= nil)
    local got
    rm:LoadTemplates("Component/UI/", {"a", "b", "c"}, function(list) got = list end)
    assert(#got == 2 and got[1].text == "A" and got[2].text == "C")
    rm:LoadTemplates("Component/UI/", {"a"}, nil)
  )");
  EXPECT_EQ(errors.size(), 2u);  // the missing sprite and the missing "b"
}

// Unlike LoadTemplates, the preload keeps positions: a failed asset leaves nil at its own index
// and still gets its per-asset call. The results are Lua globals so that C++ can read them after
// later frames.
TEST_F(ResourceManagerLua, PreloadRunsOverFramesOnTheManager) {
  vm.DoString(R"(
    ones, done = {}, nil
    rm:PreLoadTemplatesAsync("Component/UI/", {"a", "zz", "c"},
      function(list) done = list end,
      function(a) ones[#ones + 1] = a and a.name or "nil" end)
  )");
  EXPECT_TRUE(vm.GetGlobal("done").is_nil());
  // The limit of 10 frames turns a preload that never finishes into a failure instead of an
  // endless loop.
  ASSERT_TRUE(rt.StepUntil([&] { return !vm.GetGlobal("done").is_nil(); }, 10));
  // Returns a marker when the script yields nothing or a non-string, so a wrong result fails the
  // comparison rather than dereferencing null.
  auto text = [&](const char* code) {
    auto r = vm.DoString(code);
    const std::string* s = r.empty() ? nullptr : r[0].get_if<std::string>();
    return s ? *s : std::string("<not text>");
  };
  EXPECT_EQ(text("return table.concat(ones, ',')"), "a,nil,c");
  EXPECT_EQ(text("return done[1].text .. tostring(done[2]) .. done[3].text"), "AnilC");
  // Cached now: the second preload finishes in the frame it starts, without per-asset calls.
  vm.DoString(R"(
    ones, done = {}, nil
    rm:PreLoadTemplatesAsync("Component/UI/", {"a", "c"}, function(list) done = list end,
      function(a) ones[#ones + 1] = "x" end)
    assert(done ~= nil and #done == 2 and #ones == 0)
  )");
}

}  // namespace
}  // namespace framework
