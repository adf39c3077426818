// The broadphase's pairs as proxies come, move apart and leave in any order: after each change
// the pair cache holds exactly the pairs of the proxies still there whose boxes overlap.

#include "engine/physics/split_broadphase.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace engine::physics {
namespace {

// Proxies whose user pointer is odd are passive (they pair only with active ones).
bool OddIsPassive(const btBroadphaseProxy& p) { return reinterpret_cast<uintptr_t>(p.m_clientObject) % 2 == 1; }

struct Live {
  btBroadphaseProxy* proxy;
  uintptr_t id;
  btVector3 at;
};

btVector3 Half() { return {0.5f, 0.5f, 0.5f}; }

// Every pair the cache should hold: boxes overlapping, not both passive.
std::set<std::pair<uintptr_t, uintptr_t>> Expected(const std::vector<Live>& live) {
  std::set<std::pair<uintptr_t, uintptr_t>> out;
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j) {
      const Live &a = live[i], &b = live[j];
      if (a.id % 2 == 1 && b.id % 2 == 1) continue;
      const btVector3 d = a.at - b.at;
      if (std::fabs(d.x()) <= 1 && std::fabs(d.y()) <= 1 && std::fabs(d.z()) <= 1)
        out.insert({std::min(a.id, b.id), std::max(a.id, b.id)});
    }
  return out;
}

std::set<std::pair<uintptr_t, uintptr_t>> Held(SplitBroadphase& bp) {
  std::set<std::pair<uintptr_t, uintptr_t>> out;
  btBroadphasePairArray& pairs = bp.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    auto a = reinterpret_cast<uintptr_t>(pairs[i].m_pProxy0->m_clientObject);
    auto b = reinterpret_cast<uintptr_t>(pairs[i].m_pProxy1->m_clientObject);
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

TEST(SplitBroadphase, ProxiesLeavingInAnyOrderTakeOnlyTheirOwnPairs) {
  SplitBroadphase bp(&OddIsPassive);
  std::vector<Live> live;
  // A heap of 40 in one place (every active one pairs with all), and a few apart.
  for (uintptr_t id = 1; id <= 48; ++id) {
    const btVector3 at = id <= 40 ? btVector3(0.01f * float(id % 7), 0, 0) : btVector3(10 + float(id) * 0.6f, 0, 0);
    live.push_back({bp.createProxy(at - Half(), at + Half(), 0, reinterpret_cast<void*>(id), 1, 1, nullptr), id, at});
  }
  bp.calculateOverlappingPairs(nullptr);
  ASSERT_EQ(Held(bp), Expected(live));
  // Moved apart (the parting pass drops pairs), then leaving from the middle out, alternately.
  for (size_t k = 0; k < live.size(); k += 5) {
    live[k].at += btVector3(0, 30, 0);
    bp.setAabb(live[k].proxy, live[k].at - Half(), live[k].at + Half(), nullptr);
  }
  bp.calculateOverlappingPairs(nullptr);
  ASSERT_EQ(Held(bp), Expected(live));
  bool cameBack = false;
  while (!live.empty()) {
    const size_t mid = live.size() / 2, pick = live.size() % 2 ? mid : live.size() - 1 - mid / 3;
    bp.destroyProxy(live[pick].proxy, nullptr);
    live.erase(live.begin() + std::ptrdiff_t(pick));
    ASSERT_EQ(Held(bp), Expected(live)) << live.size() << " left";
    if (live.size() == 20 && !cameBack) {  // one comes back and pairs again
      cameBack = true;
      const btVector3 at(0, 0, 0);
      live.push_back({bp.createProxy(at - Half(), at + Half(), 0, reinterpret_cast<void*>(uintptr_t(100)), 1, 1, nullptr),
                      100, at});
      bp.calculateOverlappingPairs(nullptr);
      ASSERT_EQ(Held(bp), Expected(live));
    }
  }
  EXPECT_EQ(bp.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
}

}  // namespace
}  // namespace engine::physics
