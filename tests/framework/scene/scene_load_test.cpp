// Scene loads on the frame-stepping fixture: the frame each callback lands on, the shared
// operation, unknown scenes, scenes built from bundle scene files, and a script that loads a
// scene asynchronously and watches it.

#include <gtest/gtest.h>

#include "engine/core/lua/async_operation_lua.h"
#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/res/bundle.h"
#include "framework/scene/scene_files.h"
#include "framework/scene/scene_loads.h"
#include "framework/scene/scene_lua.h"
#include "framework/startup/main_root.h"
#include "framework/startup/scene_builder.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace framework {
namespace {

using engine::SceneObject;

// Drives scene loads from inside a frame and compares the frame numbers at which their effects
// appear. CallInFrame stores a function that the Update hook runs once during the next step, and
// Note builds a callback that records the frame and, if wanted, the active scene. Tests therefore
// read as arithmetic on the number CallInFrame returns. SceneManager::async is static and shared
// by all loads, so the fixture resets it before each test. The bundle test at the end uses a
// runtime of its own instead of the fixture.
class SceneLoads : public ::testing::Test {
 protected:
  SceneLoads() {
    SceneManager::async = nullptr;
    // Registration order sets the build index: Lobby is 0 and Hall is 1, which the tests that load
    // by number rely on.
    for (const char* name : {"Lobby", "Hall"})
      rt.scenes().RegisterScene(name, [name](engine::Scene& s) { s.CreateObject(std::string(name) + "Root"); });
    SceneObject::Create("Main")->AddComponent<Main>();  // survives every load
    rt.AddHook(engine::FramePhase::Update, [this] {
      // The exchange empties inFrame before the call, so a function runs in one frame only and not
      // again in the steps that follow.
      if (inFrame) std::exchange(inFrame, nullptr)();
    });
    // The step completes this load, so each test begins with Lobby active.
    rt.scenes().LoadScene("Lobby");
    rt.Step();
  }
  // Runs `fn` inside the next frame, as a script would, and returns that frame's number.
  int64_t CallInFrame(std::function<void()> fn) {
    // The frame number is read after the step, and it is still the number of the frame in which fn
    // ran.
    inFrame = std::move(fn);
    rt.Step();
    return frame();
  }
  int64_t frame() { return rt.time().frameCount(); }
  // The callback writes through the pointers when it fires, so the variables behind them must live
  // until the last step of the test. A value of -1 left in place means it has not fired.
  SceneManager::Callback Note(int64_t* at, std::string* scene = nullptr) {
    return [this, at, scene] {
      *at = frame();
      if (scene) *scene = SceneManager::GetActiveSceneName();
    };
  }

  engine::TestRuntime rt;
  std::function<void()> inFrame;
};

// If the call is made in frame N, the scene is in place by the end of N and the callback comes in
// N+1. Stepping three frames also catches a second call, which would overwrite the recorded
// number.
TEST_F(SceneLoads, ImmediateLoadCallsBackOneFrameAfterTheCall) {
  int64_t at = -1;
  std::string scene;
  const int64_t called = CallInFrame([&] { SceneManager::LoadScene("Hall", false, Note(&at, &scene)); });
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Hall");  // in place at the end of that frame
  EXPECT_EQ(at, -1);
  rt.Step(3);
  EXPECT_EQ(at, called + 1);
  EXPECT_EQ(scene, "Hall");
  EXPECT_NE(SceneObject::Find("HallRoot"), nullptr);
  EXPECT_NE(Main::inst, nullptr);
}

// For a call in frame N the operation completes in N+1 and the callback follows in N+2, after
// which the shared operation is cleared.
TEST_F(SceneLoads, AsyncLoadCallsBackTheFrameAfterItsOperationCompletes) {
  int64_t at = -1, completed = -1;
  std::string scene;
  std::shared_ptr<engine::AsyncOperation> op;
  const int64_t called = CallInFrame([&] { op = SceneManager::LoadScene("Hall", true, Note(&at, &scene)); });
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(SceneManager::async, op);
  // Attaching the handler after the frame is early enough, since the operation is still unfinished
  // at that point.
  op->OnCompleted([&](engine::AsyncOperation&) { completed = frame(); });
  EXPECT_FALSE(op->isDone());
  // Progress rests at 0.9 while the load is pending and the old scene is still active, so 0.9 must
  // not be read as done.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
  rt.Step(4);
  EXPECT_EQ(completed, called + 1);
  EXPECT_EQ(at, completed + 1);
  EXPECT_EQ(scene, "Hall");
  EXPECT_EQ(SceneManager::async, nullptr);
}

// Clearing the shared operation is the callback's work. Without a callback the finished operation
// stays in async, and the next load returns it even though that load is immediate.
TEST_F(SceneLoads, AnAsyncLoadWithoutCallbackKeepsItsOperationForTheNextLoad) {
  std::shared_ptr<engine::AsyncOperation> first, returned;
  CallInFrame([&] { first = SceneManager::LoadScene("Hall", true, nullptr); });
  rt.Step(3);
  EXPECT_TRUE(first->isDone());
  EXPECT_EQ(SceneManager::async, first);
  int64_t at = -1;
  CallInFrame([&] { returned = SceneManager::LoadScene("Lobby", false, Note(&at)); });
  EXPECT_EQ(returned, first);
  rt.Step();
  EXPECT_NE(at, -1);
  EXPECT_EQ(SceneManager::async, nullptr);  // cleared by the callback
}

// The loads go to Hall (1) in one frame and Lobby (0) in the next. The first callback is due in
// the very frame that makes the second call, and neither displaces the other.
TEST_F(SceneLoads, OverlappingLoadsRunBothCallbacks) {
  int64_t a = -1, b = -1;
  const int64_t first = CallInFrame([&] { SceneManager::LoadScene(1, false, Note(&a)); });
  const int64_t second = CallInFrame([&] { SceneManager::LoadScene(0, false, Note(&b)); });
  rt.Step(2);
  EXPECT_EQ(a, first + 1);
  EXPECT_EQ(b, second + 1);
  EXPECT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
}

TEST_F(SceneLoads, UnknownScenesAreReportedAndStillCallBack) {
  struct Case {
    const char* what;
    std::function<void(SceneManager::Callback)> load;
  };
  // With two scenes registered, 7 lies above the valid indices and -1 below them. The name
  // overload is also checked for returning null, even when an asynchronous load was asked for.
  const Case cases[] = {
      {"name", [](auto cb) { EXPECT_EQ(SceneManager::LoadScene("Nowhere", false, cb), nullptr); }},
      {"name, async", [](auto cb) { EXPECT_EQ(SceneManager::LoadScene("Nowhere", true, cb), nullptr); }},
      {"index", [](auto cb) { SceneManager::LoadScene(7, false, cb); }},
      {"index, async", [](auto cb) { SceneManager::LoadScene(-1, true, cb); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the log for each case makes the count of one error apply to that case alone.
    rt.log().Clear();
    int64_t at = -1;
    const int64_t called = CallInFrame([&] { c.load(Note(&at)); });
    rt.Step(2);
    EXPECT_EQ(at, called + 1);
    EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 1u);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
  }
}

// Three unload calls give one warning and two errors, and the root object of the loaded scene is
// still there two frames later.
TEST_F(SceneLoads, UnloadingTheOnlySceneIsRefused) {
  CallInFrame([] { SceneManager::LoadScene("Lobby", false, nullptr); });
  rt.log().Clear();
  SceneManager::UnLoadScene("Lobby");
  SceneManager::UnLoadScene(1);  // registered, not loaded
  SceneManager::UnLoadScene("Nowhere");
  rt.Step(2);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Warning), 1u);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 2u);
  EXPECT_NE(SceneObject::Find("LobbyRoot"), nullptr);
}

// Registration takes the entries of type Scene, so notes is left out, and puts the named first
// scene at index 0 whatever its place in the bundle.
TEST(SceneFiles, ScenesComeFromTheBundlesSceneFiles) {
  engine::TestRuntime rt;
  InstallSceneBuilder();
  tools::bundle_pack::BundleWriter w("builtin");
  w.Add("Zoo", "Scene", "Zoo.scene.json", R"({"name": "Zoo", "roots": [{"name": "Cage"}]})");
  w.Add("FirstScene", "Scene", "FirstScene.scene.json", R"({"name": "FirstScene", "roots": [{"name": "Start"}]})");
  w.Add("Broken", "Scene", "Broken.scene.json",
        R"({"roots": [{"name": "Fine"}, {"name": "Bad", "components": [{"type": "NoSuchType"}]}]})");
  w.Add("notes", "Text", "notes.txt", "not a scene");
  std::string error;
  auto bundle = engine::res::ResourceBundle::Open(w.Build(), &error);
  ASSERT_NE(bundle, nullptr) << error;
  std::vector<std::string> adjusted;
  // The adjust function runs when a scene is loaded, not when it is registered. The list at the
  // end thus holds Zoo and Broken in load order, without FirstScene, which is never loaded.
  const auto names = RegisterBundleScenes(rt.scenes(), *bundle, "FirstScene",
                                          [&](const std::string& name, engine::res::SceneFile&) { adjusted.push_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"FirstScene", "Broken", "Zoo"}));
  EXPECT_EQ(rt.scenes().BuildIndexOf("FirstScene"), 0);
  ASSERT_TRUE(rt.scenes().LoadScene("Zoo"));
  rt.Step();
  EXPECT_EQ(rt.scenes().GetActiveScene()->name(), "Zoo");
  EXPECT_NE(SceneObject::Find("Cage"), nullptr);
  // A load succeeds even if one root cannot be built: Fine appears, Bad is dropped whole and an
  // error names the scene.
  ASSERT_TRUE(rt.scenes().LoadScene("Broken"));
  rt.Step();
  EXPECT_NE(SceneObject::Find("Fine"), nullptr);
  // The search covers inactive objects too, so a half-built Bad that was merely switched off would
  // be found.
  EXPECT_EQ(SceneObject::FindIncludingInactive("Bad"), nullptr);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "scene Broken cannot be built"));
  EXPECT_EQ(adjusted, (std::vector<std::string>{"Zoo", "Broken"}));
  // The builder is global and this test has no fixture to reset it.
  engine::res::SetSceneBuilder(nullptr);
}

TEST_F(SceneLoads, AScriptLoadsASceneAsynchronouslyAndWatchesIt) {
  engine::lua::LuaVm vm;
  {
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterEngineCoreLua(r);
    engine::core_lua::RegisterAsyncOperationLua(r);
    RegisterSceneManagerLua(r);
  }
  // Coroutines begun with start advance only when the Lua state is updated, so without this hook
  // the watching loop would never get past its first step.
  rt.AddHook(engine::FramePhase::Update, [&] { vm.Update(rt.time().deltaTime(), rt.time().unscaledDeltaTime()); });
  // Must be set before the load begins. Three frames spread the climb to 0.9 into steps of 0.3,
  // which gives the readings 0.0, 0.3, 0.6 and 0.9.
  rt.scenes().set_asyncLoadFrames(3);
  CallInFrame([&] { vm.DoString(R"(
    seen = {}
    local op = SceneManager.LoadScene("Hall", true, function() done = SceneManager.GetActiveSceneName() end)
    assert(op == SceneManager.async and op ~= nil)
    start(function()
      while not op.isDone do
        local p = string.format("%.1f", op.progress)
        if seen[#seen] ~= p then seen[#seen + 1] = p end
        step(1)
      end
      seen[#seen + 1] = "done"
    end)
  )"); });
  // Eight frames leave room for the three loading frames, the activation, the callback and the
  // last turn of the coroutine.
  rt.Step(8);
  auto seen = vm.DoString("return table.concat(seen, ' ')");
  auto done = vm.DoString("return done");
  ASSERT_FALSE(seen.empty());
  // The script stores a reading only when it differs from the one before, so a value that lasts
  // several frames appears once.
  EXPECT_EQ(*seen[0].get_if<std::string>(), "0.0 0.3 0.6 0.9 done");
  ASSERT_FALSE(done.empty());
  ASSERT_NE(done[0].get_if<std::string>(), nullptr);
  EXPECT_EQ(*done[0].get_if<std::string>(), "Hall");
  EXPECT_EQ(*vm.DoString("return SceneManager.async == nil")[0].get_if<bool>(), true);
}

}  // namespace
}  // namespace framework
