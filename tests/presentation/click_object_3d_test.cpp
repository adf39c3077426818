// The 3D click report: the press marks the object, its release casts a ray from the main camera
// through the pointer and the first collider met reaches "CsLinkLua/Message" PointRaycast;
// a miss, a collider on the layer ray casts pass, and a scene without a main camera report nothing.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/vm.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "exports/lua_binder.h"
#include "framework/core/facade.h"
#include "framework/lua/lua_manager.h"
#include "presentation/click_object_3d.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

// Serves the scripts' message module with a PointRaycast that notes what it was handed.
struct MessageSource : engine::lua::LuaFileSource {
  std::optional<engine::lua::LuaBytes> ReadFile(const std::string& name) override {
    if (name != "CsLinkLua/Message.lua") return std::nullopt;
    const std::string code =
        "function PointRaycast(hit) hits[#hits + 1] = hit.transform.sceneObject.name .. "
        "string.format(' %.1f %.1f', hit.distance, hit.point.z) end";
    return engine::lua::LuaBytes(std::vector<uint8_t>(code.begin(), code.end()));
  }
};

class ClickObject3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.screen().SetResolution(800, 600);
    SceneObject::Create("GameManager");  // the managers' object
    exports::Install();
    auto& facade = framework::AppFacade::Instance();
    facade.AddManager<framework::LuaManager>(framework::ManagerName::Lua);
    lua = facade.GetManager<framework::LuaManager>(framework::ManagerName::Lua);
    source = std::make_unique<MessageSource>();
    framework::LuaManager::isStartOk = true;
    lua->lua()->DoString("hits = {}");
    camObject = SceneObject::Create("Main Camera");
    camObject->set_tag("MainCamera");
    camObject->AddComponent<engine::Camera>();
    box = SceneObject::Create("crate");
    box->transform()->set_position({0, 0, 5});
    box->AddComponent<engine::physics::Collider>();
    clicker = SceneObject::Create("clicker")->AddComponent<presentation::ClickObject3D>();
    rt.input().MoveMouse({400, 300});
    rt.Step();  // the collider joins the world
  }
  void TearDown() override {
    framework::LuaManager::isStartOk = false;
    framework::AppFacade::Instance().RemoveManager(framework::ManagerName::Lua);
  }
  std::string Hits() {
    auto res = lua->lua()->DoString("return table.concat(hits, ',')");
    return *res.at(0).get_if<std::string>();
  }
  void Click() {
    engine::ui::PointerEventData e;
    clicker->OnPointerDown(e);
    EXPECT_TRUE(clicker->isdown);
    clicker->OnPointerUp(e);
    EXPECT_FALSE(clicker->isdown);
  }
  engine::TestRuntime rt;
  framework::LuaManager* lua = nullptr;
  std::unique_ptr<MessageSource> source;
  SceneObject* camObject = nullptr;
  SceneObject* box = nullptr;
  presentation::ClickObject3D* clicker = nullptr;
};

TEST_F(ClickObject3DTest, TheReleaseReportsWhatTheRayMeetsFirst) {
  Click();
  // The unit box's face nearest the camera at z 4.5; the hit need not be the clicked object.
  EXPECT_EQ(Hits(), "crate 4.5 4.5");
  EXPECT_TRUE(rt.log().Contains("OnPointerDown"));
  EXPECT_TRUE(rt.log().Contains("OnPointerUp clicker"));
}

TEST_F(ClickObject3DTest, MissesAndIgnoredLayersAndNoCameraReportNothing) {
  rt.input().MoveMouse({10, 10});
  rt.Step();
  Click();
  EXPECT_EQ(Hits(), "");
  rt.input().MoveMouse({400, 300});
  box->set_layer(presentation::ClickObject3D::kIgnoreRaycastLayer);
  rt.Step();
  Click();
  EXPECT_EQ(Hits(), "");
  box->set_layer(0);
  camObject->set_tag("Untagged");
  rt.Step();
  Click();
  EXPECT_EQ(Hits(), "");
}

}  // namespace
