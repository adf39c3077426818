// The pool front: registration goes to the front that woke last, spawn and despawn through its
// pool component, and the same calls from a script.

#include <gtest/gtest.h>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"
#include "engine/pool/pool_lua.h"
#include "framework/pool/pool_ctrl.h"
#include "framework/pool/pool_lua.h"

namespace framework {
namespace {

using engine::SceneObject;
using engine::Transform;

// Puts a front and its pool component on one object, with an inactive template beside them.
// Instance is static, so it is cleared before the new front wakes and claims it.
class PoolCtrlTest : public ::testing::Test {
 protected:
  PoolCtrlTest() {
    PoolCtrl::Instance = nullptr;
    tpl = SceneObject::Create("Fish")->transform();
    // The template itself is switched off, yet copies spawned from it come out active.
    tpl->sceneObject()->SetActive(false);
    SceneObject* o = SceneObject::Create("Pools");
    // The pool component is added before the front, so it is already on the object when the front
    // is added and its spawner can be filled.
    o->AddComponent<engine::pool::SpawnPool>();
    ctrl = o->AddComponent<PoolCtrl>();
  }
  engine::TestRuntime rt;
  Transform* tpl = nullptr;
  PoolCtrl* ctrl = nullptr;
};

TEST_F(PoolCtrlTest, RegistersOnceAndSpawnsUpToTheLimit) {
  ASSERT_EQ(PoolCtrl::Instance.get(), ctrl);
  ASSERT_NE(ctrl->spawner.get(), nullptr);
  ctrl->SetThePool(tpl, 2, 1, 1, 1);
  // A template that is already registered keeps its first settings: the limit stays 2 and the cull
  // values stay 1, with no trace of the nines.
  ctrl->SetThePool(tpl, 9, 9, 9, 9);
  const auto* p = ctrl->spawner->GetPrefabPool(tpl);
  ASSERT_NE(p, nullptr);
  const auto& s = p->settings();
  EXPECT_EQ(std::make_tuple(s.preloadAmount, s.limitInstances, s.limitAmount, s.cullDespawned, s.cullAbove,
                            s.cullDelay, s.cullMaxPerPass),
            std::make_tuple(0, true, 2, true, 1, 1, 1));
  Transform* a = ctrl->SpawnFromPool(tpl);
  Transform* b = ctrl->SpawnFromPool(tpl);
  ASSERT_TRUE(a && b);
  // Two copies are out and the limit is 2, so the third request gives null rather than an extra
  // copy.
  EXPECT_EQ(ctrl->SpawnFromPool(tpl), nullptr);
  // A delay of 0 returns the copy at once, which makes room for the next spawn to reuse the same
  // object.
  ctrl->DespawnPool(a, 0);
  EXPECT_EQ(ctrl->SpawnFromPool(tpl), a);
  ctrl->DespawnPool(b, 0.5f);
  // Half a second lasts 30 frames at 60 per second: after 29 the copy is still active, and the
  // next frame takes it back.
  rt.Step(29);
  EXPECT_TRUE(b->sceneObject()->activeSelf());
  rt.Step();
  EXPECT_FALSE(b->sceneObject()->activeSelf());
  ctrl->GcAndClearPool();
  // The despawned copy survives the clearing and is handed out again.
  EXPECT_EQ(ctrl->SpawnFromPool(tpl), b);
}

TEST_F(PoolCtrlTest, CallsGoToTheFrontThatWokeLast) {
  SceneObject* other = SceneObject::Create("Other");
  other->AddComponent<engine::pool::SpawnPool>();
  PoolCtrl* later = other->AddComponent<PoolCtrl>();
  // The call is made on the first front but lands in the pool of the later one, and spawning
  // through the first front follows the same path.
  ctrl->SetThePool(tpl, 5, 1, 1, 1);
  EXPECT_FALSE(ctrl->spawner->IsPooled(tpl));
  EXPECT_TRUE(later->spawner->IsPooled(tpl));
  EXPECT_EQ(ctrl->SpawnFromPool(tpl)->parent(), other->transform());
}

TEST_F(PoolCtrlTest, WithoutAPoolComponentNothingIsPooled) {
  // Immediate destruction empties the spawner reference within this frame, so the calls below
  // already see a front without a pool.
  engine::Object::DestroyImmediate(ctrl->spawner.get());
  ctrl->SetThePool(tpl, 5, 1, 1, 1);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "no pool component"));
  EXPECT_EQ(ctrl->SpawnFromPool(tpl), nullptr);
  ctrl->DespawnPool(tpl, 0);  // nothing to do, nothing logged
  ctrl->DespawnPool(nullptr, 1);
  // The null template is refused even with no pool component present, so this check comes before
  // the one that logs.
  EXPECT_THROW(ctrl->SetThePool(nullptr, 1, 1, 1, 1), std::invalid_argument);
}

TEST_F(PoolCtrlTest, FrontEndsWithItsScene) {
  rt.scenes().RegisterScene("Next", nullptr);
  ctrl->SetThePool(tpl, 5, 1, 1, 1);
  rt.scenes().LoadScene("Next");
  // The scene change takes effect during the next frame. Instance then reads as null and does not
  // dangle.
  rt.Step();
  EXPECT_EQ(PoolCtrl::Instance.get(), nullptr);
}

TEST_F(PoolCtrlTest, ScriptsUseTheFront) {
  engine::lua::LuaVm vm;
  {
    // The core and spawn pool types are registered before the front, whose spawner property hands
    // one of them to scripts.
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterEngineCoreLua(r);
    engine::pool::RegisterSpawnPoolLua(r);
    RegisterPoolCtrlLua(r);
  }
  vm.SetGlobal("tpl", engine::lua::Value(static_cast<engine::Object*>(tpl)));
  // With a limit of 1 the second spawn is nil until the first copy is despawned. Setting spawner
  // to nil from the script changes the C++ field, so the last spawn finds no pool.
  vm.DoString(R"(
    local front = PoolCtrl.Instance
    assert(front ~= nil and front.spawner ~= nil)
    front:SetThePool(tpl, 1, 1, 1, 1)
    local a = front:SpawnFromPool(tpl)
    assert(a ~= nil and front:SpawnFromPool(tpl) == nil)
    front:DespawnPool(a, 0)
    assert(front:SpawnFromPool(tpl) == a)
    assert(front.spawner:IsSpawned(a))
    front.spawner = nil
    assert(front:SpawnFromPool(tpl) == nil)
  )");
  // A non-template argument is the script's error, not a crash.
  EXPECT_THROW(vm.DoString("PoolCtrl.Instance:SetThePool(nil, 1, 1, 1, 1)"), engine::lua::LuaError);
}

}  // namespace
}  // namespace framework
