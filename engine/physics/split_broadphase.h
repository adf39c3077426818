#pragma once
// A broadphase for worlds where most objects never pair with one another: solid colliders that
// only a trigger (or a moving body) may touch. The few active proxies live in a tree; the passive
// ones in a flat list, each tested against the active tree only, so a crowd of passive objects in
// one place (a shoal of fish boxes) costs one box test each and no pair search among themselves,
// and a field with no active proxy costs nothing beyond storing boxes. (A shared tree would visit
// every overlapping pair of the crowd each step, and objects sitting in one place chain up a tree
// so that each later insertion walks the whole crowd.)
//
// Whether a proxy is passive is asked once, when it is made: an object whose kind changes must
// leave the world and come back. Pairs are made when the objects' boxes overlap and dropped in
// the step they part. Each proxy knows its partners, so one leaving the world costs its own pairs,
// not a walk over every pair. Main thread only.

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <vector>

namespace engine::physics {

class SplitBroadphase : public btBroadphaseInterface {
 public:
  // True for a proxy that never pairs with another passive one.
  using PassiveTest = bool (*)(const btBroadphaseProxy& proxy);

  explicit SplitBroadphase(PassiveTest passive);
  ~SplitBroadphase() override;
  SplitBroadphase(const SplitBroadphase&) = delete;
  SplitBroadphase& operator=(const SplitBroadphase&) = delete;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override { return cache_; }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return cache_; }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void printStats() override {}

  int passiveCount() const { return int(passive_.size()); }
  int activeCount() const { return active_.m_leaves; }

 private:
  struct Proxy;
  struct Passive {
    btDbvtVolume box;
    Proxy* proxy;
  };

  class PairCache;

  PassiveTest is_passive_;
  btDbvt active_;
  std::vector<Passive> passive_;
  btOverlappingPairCache* cache_;
  int next_id_ = 1;
  btAlignedObjectArray<const btDbvtNode*> stack_;
};

}  // namespace engine::physics
