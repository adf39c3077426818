// PanelManager with a real ResourceManager and bundle: panel names, placement under the panel
// root, the script behaviour and callback, closing by name, and missing templates.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"
#include "engine/res/res_lua.h"
#include "framework/behaviour/lua_behaviour.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/panel/panel_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/startup/scene_builder.h"
#include "framework/util/util_log.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
namespace res = engine::res;
using engine::SceneObject;
// The bundle is written with this key and the resource manager is given the same one below; the
// two must agree or the template cannot be read.
constexpr const char* kKey = "Pk3y!x9Q";

class Panels : public ::testing::Test {
 protected:
  Panels() {
    // The process id keeps test processes that run at the same time apart, and the removal below
    // clears what an earlier run with the same id may have left.
    dir_ = fs::path(::testing::TempDir()) / ("panels_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    tools::bundle_pack::BundleWriter w("res_component_view.bnd");
    // Position, scale and layer are set to values other than the defaults, so the test can tell a
    // panel that was reset from one that kept the template's values. The child shows that the
    // whole tree is built.
    w.Add("LoginPanel", res::asset_type::kTemplate, "LoginPanel.template.json",
          R"({"name": "LoginPanel", "transform": {"localPosition": [5, 6, 7], "localScale": [3, 3, 3]},
              "layer": 5, "children": [{"name": "Ok"}]})");
    tools::bundle_pack::WriteFileAtomic((dir_ / "component/res/res_component_view.bnd").string(), w.BuildScrambled(kKey));
    {
      // The engine types are registered so that the script callback can read panel.transform and
      // its fields.
      engine::lua::Registry r(&vm);
      engine::core_lua::RegisterEngineCoreLua(r);
    }
    // The scene builder is global state; the destructor takes it out again so that it does not
    // reach into other tests.
    InstallSceneBuilder();
    SceneObject* gm = SceneObject::Create("GameManager");
    rm = gm->AddComponent<ResourceManager>();
    rm->env().dataPath = [this] { return dir_.string() + "/"; };
    rm->env().scrambleKey = [] { return std::string(kKey); };
    // The facade is a singleton that outlives the fixture, so a resource manager registered
    // earlier is removed before this one takes the name.
    auto& f = AppFacade::Instance();
    f.RemoveManager(ManagerName::Resource);
    f.AddManager(ManagerName::Resource, rm);
    pm = gm->AddComponent<PanelManager>();
    camera = SceneObject::Create("UICamera");
    // The panel root is found by this tag and not by the object's name, as the UICamera2 case
    // further down shows.
    camera->set_tag("UICamera");
  }
  ~Panels() override {
    res::SetSceneBuilder(nullptr);
    fs::remove_all(dir_);
  }

  // The runtime is declared before the script state, so it is built first and destroyed last, and
  // the state never outlives the engine it refers to.
  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
  fs::path dir_;
  ResourceManager* rm = nullptr;
  PanelManager* pm = nullptr;
  SceneObject* camera = nullptr;
};

TEST(PanelNames, TheLastPartWithoutTheTemplateExtension) {
  struct Case {
    const char* resName;
    const char* name;
  };
  const Case cases[] = {
      {"View/LoginPanel.template", "LoginPanel"},   {"LoginPanel.template", ""}, {"/LoginPanel.template", ""},
      {"A/B/x.templateY.template", "xY"},           {"View/Login", "Login"},     {"View/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelManager::PanelName(c.resName), c.name) << c.resName;
}

TEST_F(Panels, APanelStandsUnderItsParentWithItsBehaviourBeforeTheCallback) {
  // The callback runs inside CreatePanel. It records the position and scale it sees, so "placed"
  // is true only if both were reset before the script was told about the panel.
  vm.DoString(R"(
    function made(panel)
      seen = panel
      local t = panel.transform
      placed = t.localPosition.x == 0 and t.localScale.x == 1
    end
  )");
  engine::lua::LuaCallback cb = vm.GetFunction("made");
  engine::Transform* panel = pm->CreatePanel("Component/View/LoginPanel.template", camera->transform(), cb);
  ASSERT_NE(panel, nullptr);
  SceneObject* go = panel->sceneObject();
  EXPECT_EQ(go->name(), "LoginPanel");
  // The template asks for layer 5, position (5, 6, 7) and scale 3, yet the panel ends with layer
  // 0, position zero and scale one.
  EXPECT_EQ(go->layer(), 0);
  EXPECT_EQ(panel->parent(), camera->transform());
  EXPECT_EQ(panel->localPosition(), engine::Vector3::zero());
  EXPECT_EQ(panel->localScale(), engine::Vector3::one());
  EXPECT_NE(go->GetComponent<LuaBehaviour>(), nullptr);
  EXPECT_NE(panel->Find("Ok"), nullptr);
  auto seen = vm.DoString("return seen, placed");
  // The script value holds a Ref to the base Object, so both sides are compared as base pointers.
  // A value of another kind counts as null and fails the check instead of crashing.
  EXPECT_EQ(seen[0].get_if<engine::Ref<engine::Object>>() ? seen[0].get_if<engine::Ref<engine::Object>>()->get() : nullptr,
            static_cast<engine::Object*>(go));
  EXPECT_EQ(*seen[1].get_if<bool>(), true);
  engine::Ref<SceneObject> ref(go);
  // ClosePanel takes the short name: "Login" closes the object called LoginPanel.
  pm->ClosePanel("Login");
  EXPECT_TRUE(ref);  // at the end of the frame
  rt.Step();
  EXPECT_FALSE(ref);
}

TEST_F(Panels, ClosePanelLooksOnlyUnderThePanelRoot) {
  SceneObject* other = SceneObject::Create("Elsewhere");
  engine::Transform* a = pm->CreatePanel("Component/View/LoginPanel.template", other->transform(), {});
  ASSERT_NE(a, nullptr);
  engine::Ref<SceneObject> ref(a->sceneObject());
  pm->ClosePanel("Login");
  // Destruction waits for the end of a frame, so a frame has to pass before the panel's survival
  // proves anything.
  rt.Step();
  EXPECT_TRUE(ref);
  EXPECT_EQ(pm->Parent(), camera->transform());
  // The root is looked up again once its object is gone.
  engine::Object::Destroy(camera);
  rt.Step();
  EXPECT_EQ(pm->Parent(), nullptr);
  pm->ClosePanel("Login");  // no root: nothing
  SceneObject* again = SceneObject::Create("UICamera2");
  again->set_tag("UICamera");
  EXPECT_EQ(pm->Parent(), again->transform());
}

TEST_F(Panels, AMissingTemplateIsLoggedAndGivesNull) {
  vm.DoString("calls = 0; function made() calls = calls + 1 end");
  // The switch is static, so its old value is kept and put back at the end. The checks in between
  // are EXPECTs, which do not leave the test early; an ASSERT could skip the restore.
  const bool openLog = AppInfoCfg::OpenLog;
  AppInfoCfg::OpenLog = true;  // the line goes through the switchable error log
  // The writer forwards Util's lines to the engine log, which is where rt.log() can see them.
  Util::SetLogWriter([](Util::LogType, const std::string& text) { engine::Log::Error(text); });
  rt.log().Clear();
  // A failed load gives null, leaves no child under the parent and does not run the callback, so
  // scripts are not handed an empty panel.
  EXPECT_EQ(pm->CreatePanel("Component/View/NoSuch.template", camera->transform(), vm.GetFunction("made")), nullptr);
  EXPECT_EQ(*vm.DoString("return calls")[0].get_if<double>(), 0);
  EXPECT_EQ(camera->transform()->childCount(), 0);
  EXPECT_TRUE(rt.log().Contains("-------CreatePanel------LoadAsset fail--resName:Component/View/NoSuch.template"));
  AppInfoCfg::OpenLog = openLog;
  Util::SetLogWriter(nullptr);
}

}  // namespace
}  // namespace framework
