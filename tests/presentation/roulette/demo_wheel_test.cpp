// The demo content's wheel (content/res/Component/Roulette/DemoWheel.template.json), built by
// scene loading, with the presets and pocket reading of the demo's roll script
// (content/scripts/Demo/Roulette.lua), rolled on the physics world in fixed steps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/lua/vm.h"
#include "engine/res/scene_file.h"
#include "exports/lua_binder.h"
#include "framework/startup/scene_builder.h"
#include "presentation/roulette/z_roulette.h"

namespace presentation {
namespace {

using S = ZRouletteState;

std::string ReadSource(const std::string& path) {
  const char* src = std::getenv("FH_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the ball's centre lies over the floor box of the pocket numbered `number`.
bool BallOverFloor(const ZRoulette& z, int number) {
  engine::Transform* floor = z.wheel.Pocket(number).transform()->GetChild(0);
  auto* box = floor->sceneObject()->GetComponent<engine::physics::Collider>();
  const engine::Vector3 p = floor->InverseTransformPoint(z.transform()->position());
  return std::abs(p.x) <= box->size.x / 2 && std::abs(p.z) <= box->size.z / 2;
}

struct DemoWheelTest : ::testing::Test {
  engine::TestRuntime rt{0.02};
  engine::lua::LuaVm vm;
  engine::SceneObject* wheel = nullptr;
  engine::SceneObject* box = nullptr;
  ZRoulette* z = nullptr;

  DemoWheelTest() {
    rt.time().set_fixedDeltaTime(0.02f);
    exports::Install();
    engine::lua::GetExportHook()(vm);
    const std::string json = ReadSource("content/res/Component/Roulette/DemoWheel.template.json");
    node = engine::res::ParseSceneNode(nlohmann::json::parse(json));
    vm.SetGlobal("source", engine::lua::Value(ReadSource("content/scripts/Demo/Roulette.lua")));
    vm.DoString("Roulette = assert(loadstring(source, 'Roulette.lua'))()");
  }
  // A fresh wheel, as the demo loads it, inside a large solid box of the default layer (as a fish's
  // hit box of the room can be).
  void Build() {
    if (wheel) engine::Object::DestroyImmediate(wheel);
    if (!box) {
      box = engine::SceneObject::Create("hit box");
      auto* c = box->AddComponent<engine::physics::BoxCollider>();
      c->size = {200, 100, 200};
      c->ShapeChanged();
    }
    wheel = framework::BuildSceneTree(node, nullptr);
    z = wheel->transform()->Find("Ball")->sceneObject()->GetComponent<ZRoulette>();
    vm.SetGlobal("wheel", engine::lua::Value(wheel->transform()));
    vm.SetGlobal("roll", engine::lua::Value(z));
  }
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return res.empty() || !res[0].get_if<std::string>() ? "?" : *res[0].get_if<std::string>();
  }
  engine::res::SceneNode node;
};

TEST_F(DemoWheelTest, EveryRollEndsOnceInItsTargetPocket) {
  struct Case { int target, angle, direction; };
  for (Case c : {Case{17, 0, 1}, Case{0, 90, 1}, Case{26, 300, 1}, Case{36, 200, -1}, Case{5, 45, -1}}) {
    SCOPED_TRACE(std::to_string(c.target) + " turning " + std::to_string(c.direction));
    Build();
    vm.DoString("ends = 0 pocket = nil floor = nil\n"
                "Roulette.Prepare(roll)\n"
                "roll.rotateEndCall = function() ends = ends + 1 pocket, floor = Roulette.PocketOf(roll, wheel) end\n"
                "roll:StartQuickRotateBall(" + std::to_string(c.target) + ", " + std::to_string(c.angle) + ", " +
                (c.direction == 1 ? "0" : "1") + ", " + std::to_string(c.direction) + ")");
    rt.Step(60);
    ASSERT_EQ(z->rouletteState, S::Quick);
    z->StartSlowRotateBall();
    ASSERT_TRUE(rt.StepUntil([&] { return z->rouletteState == S::Finish; }, 600)) << int(z->rouletteState);
    EXPECT_TRUE(BallOverFloor(*z, c.target));
    EXPECT_EQ(Eval("pocket"), std::to_string(c.target));
    EXPECT_EQ(Eval("floor"), "target");
    rt.Step(20);  // the roll stays ended and the end is not reported again
    EXPECT_EQ(z->rouletteState, S::Finish);
    EXPECT_EQ(Eval("ends"), "1");
    EXPECT_FALSE(rt.log().Contains(engine::LogLevel::Error, "强制位移1！"));
  }
}

// The demo's roll as the room calls it: the wheel loaded by name, one line at the start and one
// at the end, `done` once; a number that is no pocket is a line saying why, and the room goes on.
TEST_F(DemoWheelTest, TheRoomsRollLogsItsStartAndItsEndOnce) {
  struct Case { int number; std::vector<std::string> lines; };
  const Case cases[] = {
      {17, {"roulette: the ball rolls for pocket 17 (roll type 0, turning 1)",
            "roulette: the ball rests in pocket 17 (floor \"target\") after "}},
      {37, {"the local roulette roll could not run (no pocket numbered 37)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Build();
    vm.DoString(R"(
      lines, dones, loaded = {}, 0, nil
      Skelvarn = { LuaHelper = { GetResManager = function()
        return { LoadTemplate = function(_, name) loaded = name return wheel end }
      end } }
      Roulette.Roll()" + std::to_string(c.number) + R"(, function(text) lines[#lines + 1] = text end,
                    function() dones = dones + 1 end)
    )");
    EXPECT_EQ(Eval("loaded"), "Component/Roulette/DemoWheel");
    ASSERT_TRUE(rt.StepUntil([&] {
      vm.Update(0.02f, 0.02f);
      return Eval("dones") != "0";
    }, 1000));
    for (int i = 0; i < 20; ++i) {
      rt.Step();
      vm.Update(0.02f, 0.02f);
    }
    EXPECT_EQ(Eval("dones"), "1");
    ASSERT_EQ(Eval("#lines"), std::to_string(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string line = Eval("lines[" + std::to_string(i + 1) + "]");
      EXPECT_EQ(line.substr(0, c.lines[i].size()), c.lines[i]) << line;
    }
  }
}

}  // namespace
}  // namespace presentation
