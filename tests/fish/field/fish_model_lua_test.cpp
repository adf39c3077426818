// The script face of the fish models, driven from Lua.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_model_lua.h"
#include "framework/core/platform_facts.h"
#include "tests/temp_dir.h"

namespace fish {
namespace {

namespace fs = std::filesystem;

// Drives a fish model from Lua and reads the results back in C++. The typed test runs once for
// Fish3D and once for Fish2D; the fixture installs the model's hooks, creates the model and binds
// the script global M to that variant's model name. Scripts then set the clock, fields and
// callback through M.Instance, while the C++ side looks at the same singleton. The last part goes
// the other way: C++ starts a file load and Lua counts the callback. This road text holds two
// points, joined by '+'.
const char* kRoad = "0,0,0;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0+1,1,1;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";

template <class V>
struct ModelLua : ::testing::Test {
  engine::TestRuntime rt{1.0 / 45.0};
  engine::lua::LuaVm vm;
  std::vector<FishDataItem> lines{{1, kRoad}, {2, kRoad}};
  int holders = 0;
  fs::path dir = fhtest::MakeUniqueTempDir("fish_model_lua");

  void SetUp() override {
    engine::lua::Registry r(&vm);
    // The type lookup takes no VM, so an earlier test in the same process may already have
    // registered these two; each is added only when the lookup finds nothing. Component comes
    // first because Behaviour names it as its base.
    if (!engine::meta::TypeOf<engine::Component>()) r.Class<engine::Component>("Component");
    if (!engine::meta::TypeOf<engine::Behaviour>()) r.Class<engine::Behaviour>("Behaviour").Base<engine::Component>();
    RegisterFishModelLua(r);
    FishModelT<V>::hooks = {};
    // The hooks must be in place before AddComponent below, because the test expects the built-in
    // lines to be loaded by the time its first script runs. Both lambdas capture this fixture, so
    // TearDown clears them before it goes away.
    FishModelT<V>::hooks.builtInLines = [this] { return &lines; };
    FishModelT<V>::hooks.afterLineLoad = [this] { ++holders; };
    fs::create_directories(dir);
    framework::PlatformFacts::SetCurrent(*framework::PlatformFacts::ForProfile("android", dir.string(), dir.string()));
    engine::SceneObject::Create("FishManager")->AddComponent<FishModelT<V>>();
    vm.DoString(std::string("M = ") + V::modelName);
  }
  void TearDown() override {
    FishModelT<V>::hooks = {};
    fs::remove_all(dir);
  }
};

using Variants = ::testing::Types<Fish3D, Fish2D>;
TYPED_TEST_SUITE(ModelLua, Variants);

TYPED_TEST(ModelLua, ScriptsDriveTheClockTableAndCallbacks) {
  this->vm.DoString(R"(
    local m = M.Instance
    assert(m ~= nil and m == M.Instance)
    assert(m.roomTime == 0 and m.userId == 0 and m.isChangeWave == false)
    m.roomTime = 5000
    m.userId = 42
    m.isChangeWave = true
    assert(m.userId == 42 and m.isChangeWave)
    local ok, err = pcall(function() m.roomTime = 0/0 end)
    assert(not ok and tostring(err):find("finite"), tostring(err))
    assert(m.roomTime == 5000)
    calls = 0
    m.LoadFishLineCallBack = function() calls = calls + 1 end
    assert(type(m.LoadFishLineCallBack) == "function")
    -- The built-in lines are already in: loading them again stops at the first id.
    m:Init()
    assert(calls == 0)
    m.fishlineMgr:InitFishLine(9, ")" + std::string(kRoad) + R"(")
    ok, err = pcall(function() m.fishlineMgr:InitFishLine(9, "bad") end)
    assert(not ok)
    local path = M.AppContentPath()
    assert(path:sub(-1) == "/", path)
    assert(type(m.assetDir) == "string")
    ok = pcall(function() m.assetDir = "x" end)
    assert(not ok)
  )");
  auto* m = FishModelT<TypeParam>::Instance.get();
  EXPECT_EQ(m->userId, 42);
  // The second InitFishLine(9, ...) failed, yet the road stored by the first call is still found.
  EXPECT_NE(m->fishlineMgr->getfishPoint(9), nullptr);
  EXPECT_EQ(this->holders, 0);

  // The room clock counts milliseconds: 5000 plus two steps of 0.02 s gives 5040.
  this->rt.StepTime(0.02);
  this->rt.StepTime(0.02);
  this->vm.DoString("assert(math.abs(M.Instance.roomTime - 5040) < 0.01, M.Instance.roomTime)");

  // A file load calls the script's callback once done, then (3D) makes the depth holders.
  std::ofstream(this->dir / "t_fish_out_line.xml")
      << "<RECORDS><RECORD><id>5</id><road>" << kRoad
      << "</road><fishType>a</fishType><fishIndex>1</fishIndex><delayTime>1</delayTime><fishCount>1</fishCount>"
         "<roomId>1</roomId><waveId>1</waveId><callNum>1</callNum><fishTime>0</fishTime></RECORD></RECORDS>";
  // The unnamed stream above is closed at the end of its statement, so the file is complete before
  // the routine reads it. Its id 5 is not among the ids loaded so far.
  m->StartRoutine(m->LoadFishOutLine());
  this->rt.Step(3);
  // calls was assigned without local, so it outlives the first chunk and is visible here.
  this->vm.DoString("assert(calls == 1, calls)");
  EXPECT_EQ(this->holders, 1);
}

}  // namespace
}  // namespace fish
