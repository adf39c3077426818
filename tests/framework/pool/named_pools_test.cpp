// Named fixed-size pools under "ObjectPool" and the typed element stack, with their exact lines.

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/pool/object_pool.h"
#include "framework/pool/pooled_object_manager.h"

namespace framework {
namespace {

using engine::LogLevel;
using engine::SceneObject;

// Each test gets a fresh runtime, a template object and a manager. They are created in the
// constructor body, when the runtime member already exists.
class NamedPools : public ::testing::Test {
 protected:
  NamedPools() {
    tpl = SceneObject::Create("Coin")->transform();
    mgr = SceneObject::Create("GameManager")->AddComponent<PooledObjectManager>();
  }
  engine::TestRuntime rt;
  engine::Transform* tpl = nullptr;
  PooledObjectManager* mgr = nullptr;
};

TEST_F(NamedPools, AFixedPoolRunsDryWithBothWarnings) {
  // Three instances are made up front, inactive and under the pool root. The larger number 10 does
  // not let the pool grow: the fourth Get below returns null.
  SceneObjectPool* pool = mgr->CreatePool("coins", 3, 10, tpl);
  engine::Transform* root = mgr->PoolRootObject();
  EXPECT_EQ(root->sceneObject()->name(), "ObjectPool");
  EXPECT_EQ(root->parent(), mgr->transform());
  ASSERT_EQ(root->childCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(root->GetChild(i)->sceneObject()->activeSelf());
  EXPECT_EQ(mgr->GetPool("coins"), pool);
  // The back of the vector is the top of the stack, so this is the instance the next Get must hand
  // out and activate.
  SceneObject* last = pool->availableObjStack.back().get();
  EXPECT_EQ(mgr->Get("coins"), last);  // the last released first
  EXPECT_TRUE(last->activeSelf());
  mgr->Get("coins");
  mgr->Get("coins");
  EXPECT_EQ(mgr->Get("coins"), nullptr);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "No object available & cannot grow pool: coins"));
  EXPECT_TRUE(rt.log().Contains(LogLevel::Warning,
                                "No object available in pool. Consider setting fixedSize to false.: coins"));
}

TEST_F(NamedPools, NamesAndWrongPools) {
  SceneObjectPool* coins = mgr->CreatePool("coins", 1, 1, tpl);
  // This pool starts empty, so the single entry counted later can only be the coin released into
  // it.
  mgr->CreatePool("gems", 0, 1, tpl);
  EXPECT_EQ(mgr->Get("none"), nullptr);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "Invalid pool name specified: none"));
  SceneObject* c = mgr->Get("coins");
  // An unknown name costs a warning and nothing else; the instance can still be released elsewhere
  // afterwards.
  mgr->Release("none", c);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "No pool available with name: none"));
  // Any instance goes into the pool named.
  mgr->Release("gems", c);
  EXPECT_EQ(mgr->GetPool("gems")->availableObjStack.size(), 1u);
  EXPECT_FALSE(c->activeSelf());
  rt.log().Clear();
  SceneObject* d = SceneObject::Create("D");
  // Called on the pool directly, the given name is compared with the pool's own. On a mismatch the
  // object is neither stored nor switched off.
  coins->ReturnObjectToPool("gems", d);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "Trying to add object to incorrect pool coins "));
  EXPECT_TRUE(coins->availableObjStack.empty());
  EXPECT_TRUE(d->activeSelf());
}

TEST_F(NamedPools, ReturningAnInstanceTwiceKeepsOneEntry) {
  SceneObjectPool* pool = mgr->CreatePool("coins", 2, 2, tpl);
  SceneObject* a = mgr->Get("coins");
  mgr->Release("coins", a);
  // One of two instances is out, so the first release brings the stack back to 2 and the second
  // must leave it there. A duplicate entry would hand the same object to two callers, which the x
  // and y check rules out.
  mgr->Release("coins", a);
  EXPECT_EQ(pool->availableObjStack.size(), 2u);
  EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "is already in the pool"));
  SceneObject* x = mgr->Get("coins");
  SceneObject* y = mgr->Get("coins");
  EXPECT_NE(x, y);
}

TEST(ObjectPoolTest, ReleaseTwiceIsRefusedAndEmptyGetThrows) {
  engine::ScopedLogCapture log;
  std::vector<std::string> journal;
  ObjectPool<int> pool([&](int& v) { journal.push_back("get " + std::to_string(v)); },
                       [&](int& v) { journal.push_back("release " + std::to_string(v)); });
  // The total is set by hand because the values come from the test and not from the pool. With two
  // of three released, countActive is 3 - 2 = 1.
  pool.countAll = 3;
  pool.Release(1);
  pool.Release(2);
  // Both refused releases log an error, and neither runs the release callback nor adds an entry,
  // so the journal holds one line for each value.
  pool.Release(2);  // on top
  pool.Release(1);  // deeper in the stack
  EXPECT_EQ(log.sink().Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.sink().Contains("Internal error. Trying to destroy object that is already released to pool."));
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(pool.countActive(), 1);
  // The last value released comes out first, and the get callback runs on each.
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(journal, (std::vector<std::string>{"release 1", "release 2", "get 2", "get 1"}));
  EXPECT_EQ(pool.countAll, 3);
  // An empty pool throws instead of making a new element.
  EXPECT_THROW(pool.Get(), std::logic_error);
}

}  // namespace
}  // namespace framework
