/*
 * Finds the pairs of boxes that may collide, keeping active proxies in a dynamic tree and passive
 * ones in a flat list; the test given at construction picks the side once, when a proxy is
 * created. Moving a proxy only stores its box. calculateOverlappingPairs then drops parted pairs
 * and searches the tree against itself and the list against the tree, so two passive proxies are
 * never paired. The pair cache also records partners on each proxy, which lets a proxy leave by
 * visiting its own pairs alone.
 */
#include "engine/physics/split_broadphase.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <new>

namespace engine::physics {

struct SplitBroadphase::Proxy : btBroadphaseProxy {
  Proxy(const btVector3& mn, const btVector3& mx, void* user, int group, int mask)
      : btBroadphaseProxy(mn, mx, user, group, mask) {}
  // Null marks a passive proxy; destroyProxy and setAabb choose their branch by it.
  btDbvtNode* leaf = nullptr;  // active: its place in the tree
  size_t slot = 0;             // passive: its place in the list
  std::vector<btBroadphaseProxy*> partners;  // the other side of each of its pairs
};

// The hashed pair cache, keeping each proxy's partners as pairs come and go (every removal,
// the parting pass's included, goes through removeOverlappingPair).
class SplitBroadphase::PairCache : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    // The base returns the existing pair for a known couple and null for a filtered one, so only a
    // grown count means a new pair. Without this check, repeated finds would list a partner twice.
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (pair && getNumOverlappingPairs() != before) {
      Of(a).push_back(b);
      Of(b).push_back(a);
    }
    return pair;
  }
  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* dispatcher) override {
    // Both sides are written together, so when `a` lacks `b` there is nothing to look for in `b`.
    if (Unlink(a, b)) Unlink(b, a);
    return btHashedOverlappingPairCache::removeOverlappingPair(a, b, dispatcher);
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    // Each removal unlinks the last partner from this same list, which shrinks it until the loop
    // ends.
    auto& mine = Of(proxy);
    while (!mine.empty()) removeOverlappingPair(proxy, mine.back(), dispatcher);
  }
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    // Cleaning frees a pair's collision data but keeps the pair, so the list doesn't change during
    // the loop.
    for (btBroadphaseProxy* other : Of(proxy))
      if (btBroadphasePair* pair = findPair(proxy, other)) cleanOverlappingPair(*pair, dispatcher);
  }

 private:
  static std::vector<btBroadphaseProxy*>& Of(btBroadphaseProxy* p) { return static_cast<Proxy*>(p)->partners; }
  // Drops `b` from `a`'s partners; false when it was not there.
  static bool Unlink(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    auto& list = Of(a);
    for (size_t i = list.size(); i-- > 0;)
      if (list[i] == b) {
        // Order doesn't matter, so the last entry fills the gap: dropping A from A, B, C leaves C,
        // B.
        list[i] = list.back();
        list.pop_back();
        return true;
      }
    return false;
  }
};

namespace {

bool Overlap(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
  // Uses the exact boxes, not the enlarged leaves; boxes that just touch count as overlapping.
  return TestAabbAgainstAabb2(a.m_aabbMin, a.m_aabbMax, b.m_aabbMin, b.m_aabbMax);
}

// Leaves whose exact boxes overlap `self` (or, for the tree against itself, each other) become
// pairs; the cache keeps one per two proxies and asks the world's filter first.
struct PairMaker : btDbvt::ICollide {
  btOverlappingPairCache* cache;
  btBroadphaseProxy* self = nullptr;
  explicit PairMaker(btOverlappingPairCache* c) : cache(c) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    auto* pa = static_cast<btBroadphaseProxy*>(a->data);
    auto* pb = static_cast<btBroadphaseProxy*>(b->data);
    if (pa != pb && Overlap(*pa, *pb)) cache->addOverlappingPair(pa, pb);
  }
  void Process(const btDbvtNode* leaf) override {
    auto* p = static_cast<btBroadphaseProxy*>(leaf->data);
    if (Overlap(*p, *self)) cache->addOverlappingPair(p, self);
  }
};

struct DropParted : btOverlapCallback {
  // Returning true tells the cache to remove the pair.
  bool processOverlap(btBroadphasePair& p) override { return !Overlap(*p.m_pProxy0, *p.m_pProxy1); }
};

struct Visitor : btDbvt::ICollide {
  btBroadphaseRayCallback* ray = nullptr;
  btBroadphaseAabbCallback* box = nullptr;
  void Process(const btDbvtNode* leaf) override {
    auto* p = static_cast<btBroadphaseProxy*>(leaf->data);
    if (ray) ray->process(p);
    else box->process(p);
  }
};

// An active leaf's box is kept a little larger than its object's, stretched the way it last
// moved, so an object moving steadily finds a new place in the tree only every few steps.
constexpr btScalar kMarginOfSize = btScalar(0.1);
// Floor for small objects: a half extent of 0.2 would give a margin of only 0.02, so 0.05 is used.
constexpr btScalar kMinMargin = btScalar(0.05);
constexpr btScalar kLeadSteps = btScalar(2);

}  // namespace

SplitBroadphase::SplitBroadphase(PassiveTest passive)
    : is_passive_(passive),
      cache_(new (btAlignedAlloc(sizeof(PairCache), 16)) PairCache()) {}

SplitBroadphase::~SplitBroadphase() {
  for (Passive& p : passive_) delete p.proxy;
  passive_.clear();
  // The cache was built by placement new in aligned memory, so it needs an explicit destructor
  // call before the matching aligned free.
  cache_->~btOverlappingPairCache();
  btAlignedFree(cache_);
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                                void* userPtr, int group, int mask, btDispatcher* /*dispatcher*/) {
  auto* p = new Proxy(aabbMin, aabbMax, userPtr, group, mask);
  // The cache orders and hashes pairs by this id, so it must be set before the proxy can be
  // paired.
  p->m_uniqueId = next_id_++;
  const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  // With no test given, every proxy is active.
  if (is_passive_ && is_passive_(*p)) {
    p->slot = passive_.size();
    passive_.push_back({box, p});
  } else {
    p->leaf = active_.insert(box, p);
  }
  return p;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  auto* p = static_cast<Proxy*>(proxy);
  if (p->leaf) {
    active_.remove(p->leaf);
  } else {
    // The last entry moves into the freed slot and learns its new index: removing slot 1 of 4 puts
    // the entry from slot 3 there.
    passive_[p->slot] = passive_.back();
    passive_[p->slot].proxy->slot = p->slot;
    passive_.pop_back();
  }
  // Must come before the delete, as pairs and other proxies' partner lists still point to this
  // proxy.
  cache_->removeOverlappingPairsContainingProxy(p, dispatcher);
  delete p;
}

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                              btDispatcher* /*dispatcher*/) {
  auto* p = static_cast<Proxy*>(proxy);
  btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  if (!p->leaf) {
    passive_[p->slot].box = box;
  } else if (!p->leaf->volume.Contain(box)) {
    const btVector3 half = (aabbMax - aabbMin) * btScalar(0.5);
    const btScalar margin = std::max(kMinMargin, half[half.maxAxis()] * kMarginOfSize);
    // The shift is measured from the previous box, so the proxy's box is overwritten only
    // afterwards. A cube of half extent 1 moving 0.3 along x gets a margin of 0.1 and a lead of
    // 0.6: its leaf reaches 0.7 ahead, the next two steps fit, and the third updates the tree
    // again.
    active_.update(p->leaf, box, (aabbMin - p->m_aabbMin) * kLeadSteps, margin);
  }
  // Stored even when the leaf stays put, because the overlap tests read this box.
  p->m_aabbMin = aabbMin;
  p->m_aabbMax = aabbMax;
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
  Visitor v;
  v.ray = &rayCallback;
  active_.rayTestInternal(active_.m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse, rayCallback.m_signs,
                          rayCallback.m_lambda_max, aabbMin, aabbMax, stack_, v);
  // The callback may shorten the ray as it finds hits: each box is tested against the ray as it is now.
  for (size_t i = 0; i < passive_.size(); ++i) {
    const Passive& p = passive_[i];
    // Growing the box by the cast shape's extents turns a sweep into a plain ray test: a box from
    // 4 to 6 and a shape from -1 to 1 give 3 to 7.
    btVector3 bounds[2] = {p.box.Mins() - aabbMax, p.box.Maxs() - aabbMin};
    btScalar param = 1;
    if (btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, param, 0,
                   rayCallback.m_lambda_max))
      rayCallback.process(p.proxy);
  }
}

void SplitBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  Visitor v;
  v.box = &callback;
  const btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
  // Leaves are matched by their enlarged volumes, so an active proxy can be reported whose exact
  // box lies just outside.
  active_.collideTVNoStackAlloc(active_.m_root, box, stack_, v);
  for (size_t i = 0; i < passive_.size(); ++i)
    if (Intersect(passive_[i].box, box)) callback.process(passive_[i].proxy);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  DropParted parted;
  cache_->processAllOverlappingPairs(&parted, dispatcher);
  if (!active_.m_root) return;
  PairMaker maker(cache_);
  active_.collideTTpersistentStack(active_.m_root, active_.m_root, maker);
  const btDbvtVolume& all = active_.m_root->volume;
  for (size_t i = 0; i < passive_.size(); ++i) {
    const Passive& p = passive_[i];
    // The root's volume encloses every leaf, so a passive box outside it can skip the tree search.
    if (!Intersect(p.box, all)) continue;
    maker.self = p.proxy;
    active_.collideTVNoStackAlloc(active_.m_root, p.box, stack_, maker);
  }
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btDbvtVolume all = active_.m_root ? active_.m_root->volume : btDbvtVolume::FromCR(btVector3(0, 0, 0), 0);
  bool any = active_.m_root != nullptr;
  for (const Passive& p : passive_) {
    // The first box replaces the placeholder at the origin: a lone passive box from 10 to 12 gives
    // 10 to 12, not 0 to 12. With no proxies at all, the result is an empty box at the origin.
    if (any) Merge(all, p.box, all);
    else all = p.box;
    any = true;
  }
  aabbMin = all.Mins();
  aabbMax = all.Maxs();
}

}  // namespace engine::physics
