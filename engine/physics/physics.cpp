#include "engine/physics/physics.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine::physics {
namespace {

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 En(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

int LayerOf(const Collider& c) {
  int l = c.sceneObject() ? c.sceneObject()->layer() : 0;
  return l >= 0 && l < 32 ? l : 0;
}

void Dispatch(Collider& self, Collider& other, int kind) {
  SceneObject* o = self.sceneObject();
  if (!o) return;
  for (Component* c : o->GetAllComponents()) {
    auto* l = dynamic_cast<TriggerListener*>(c);
    if (!l || !c->isActiveAndEnabled()) continue;
    Ref<Component> keep(c);
    if (kind == 0) l->OnTriggerEnter(other);
    else if (kind == 1) l->OnTriggerStay(other);
    else l->OnTriggerExit(other);
    if (self.IsDestroyed() || other.IsDestroyed()) return;
  }
}

}  // namespace

struct Collider::Body {
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
  Ref<PhysicsWorld> world;
  bool inWorld = false;
  Vector3 scale{1, 1, 1};
  int layer = -1;
  uint32_t mask = 0;
};

// Only pairs with a trigger are reported, so pairs of two solid colliders are never made:
// many solid boxes in one place (pooled fish parked together) cost nothing.
struct TriggerPairsOnly : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<Collider*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* b = static_cast<Collider*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    return a && b && (a->isTrigger || b->isTrigger);
  }
};

struct PhysicsWorld::Impl {
  TriggerPairsOnly filter;
  Impl() { world.getPairCache()->setOverlapFilterCallback(&filter); }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  struct Key {
    uint64_t a, b;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
  };
  std::unordered_map<Key, size_t, KeyHash> index;  // pair key to its place in pairs_
  struct Event {
    Ref<Collider> a, b;
    int kind;
  };
  std::vector<Event> events;
};

// ---------------------------------------------------------------- colliders

Collider::Collider() : body_(std::make_unique<Body>()) { body_->object.setUserPointer(this); }

Collider::~Collider() {
  if (PhysicsWorld* w = body_->world.get()) w->Remove(*this);
}

std::unique_ptr<Component> Collider::Clone() const {
  auto c = std::make_unique<Collider>();
  c->shape = shape;
  c->center = center;
  c->size = size;
  c->radius = radius;
  c->height = height;
  c->isTrigger = isTrigger;
  c->set_enabled(enabled());
  return c;
}

void Collider::OnEnable() { PhysicsWorld::Get().Add(*this); }

void Collider::OnDisable() {
  if (PhysicsWorld* w = body_->world.get()) w->Remove(*this);
}

// ---------------------------------------------------------------- the world

PhysicsWorld& PhysicsWorld::Get() {
  if (PhysicsWorld* w = Instance.get()) return *w;
  auto* w = SceneObject::Create("PhysicsWorld")->AddComponent<PhysicsWorld>();
  Instance = w;
  return *w;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { masks_.fill(0xffffffffu); }

PhysicsWorld::~PhysicsWorld() {
  for (auto& c : std::vector<Ref<Collider>>(colliders_))
    if (c) Remove(*c);
}

void PhysicsWorld::Awake() { Instance = this; }

void PhysicsWorld::OnDestroy() {
  for (auto& c : std::vector<Ref<Collider>>(colliders_))
    if (c) Remove(*c);
  colliders_.clear();
  pairs_.clear();
  impl_->index.clear();
}

void PhysicsWorld::FixedUpdate() { Simulate(); }

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  auto set = [&](int x, int y) {
    if (ignore) masks_[size_t(x)] &= ~(1u << y);
    else masks_[size_t(x)] |= 1u << y;
  };
  set(a, b);
  set(b, a);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (masks_[size_t(a)] & (1u << b)) == 0;
}

void PhysicsWorld::Add(Collider& c) {
  if (c.body_->world.get() == this) return;
  if (PhysicsWorld* other = c.body_->world.get()) other->Remove(c);
  c.body_->world = this;
  c.shape_dirty_ = true;
  colliders_.emplace_back(&c);
  Sync(c);
}

void PhysicsWorld::Remove(Collider& c) {
  Collider::Body& b = *c.body_;
  if (b.inWorld) impl_->world.removeCollisionObject(&b.object);
  b.inWorld = false;
  b.world = nullptr;
  b.layer = -1;
  colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(),
                                  [&](const Ref<Collider>& r) { return !r || r.get() == &c; }),
                   colliders_.end());
}

// Places the collider's body where its object is; rebuilds the shape when it or the scale
// changed. False when the collider has no usable shape (then it takes no part).
bool PhysicsWorld::Sync(Collider& c) {
  Collider::Body& b = *c.body_;
  Transform* t = c.transform();
  if (!t) return false;
  const Vector3 s = t->lossyScale();
  const Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  const int layer = LayerOf(c);
  const uint32_t mask = masks_[size_t(layer)];
  const bool rebuild = c.shape_dirty_ || !b.shape || as.x != b.scale.x || as.y != b.scale.y || as.z != b.scale.z;
  if (rebuild || layer != b.layer || mask != b.mask) {
    if (b.inWorld) impl_->world.removeCollisionObject(&b.object);
    b.inWorld = false;
    if (rebuild) {
      const float maxS = std::max({as.x, as.y, as.z});
      switch (c.shape) {
        case ShapeKind::Box:
          b.shape = std::make_unique<btBoxShape>(btVector3(c.size.x * as.x, c.size.y * as.y, c.size.z * as.z) * 0.5f);
          break;
        case ShapeKind::Sphere:
          b.shape = std::make_unique<btSphereShape>(c.radius * maxS);
          break;
        case ShapeKind::Capsule: {
          float r = c.radius * std::max(as.x, as.z);
          float h = std::max(0.0f, c.height * as.y - 2 * r);
          b.shape = std::make_unique<btCapsuleShape>(r, h);
          break;
        }
      }
      b.object.setCollisionShape(b.shape.get());
      b.scale = as;
      c.shape_dirty_ = false;
    }
    b.layer = layer;
    b.mask = mask;
    b.object.setCollisionFlags(c.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    impl_->world.addCollisionObject(&b.object, int(1u << layer), int(mask));
    b.inWorld = true;
  }
  const Quaternion q = t->rotation();
  btTransform x(btQuaternion(q.x, q.y, q.z, q.w), Bt(t->TransformPoint(c.center)));
  b.object.setWorldTransform(x);
  return true;
}

void PhysicsWorld::Simulate() {
  for (auto& r : std::vector<Ref<Collider>>(colliders_))
    if (r) Sync(*r);
  colliders_.erase(std::remove_if(colliders_.begin(), colliders_.end(), [](const Ref<Collider>& r) { return !r; }),
                   colliders_.end());
  impl_->world.performDiscreteCollisionDetection();
  for (auto& p : pairs_) p.seen = false;
  auto& events = impl_->events;
  events.clear();
  btDispatcher* d = impl_->world.getDispatcher();
  for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    bool touching = false;
    for (int j = 0; j < m->getNumContacts() && !touching; ++j) touching = m->getContactPoint(j).getDistance() <= 0;
    if (!touching) continue;
    auto* ca = static_cast<Collider*>(m->getBody0()->getUserPointer());
    auto* cb = static_cast<Collider*>(m->getBody1()->getUserPointer());
    if (!ca || !cb || !(ca->isTrigger || cb->isTrigger)) continue;
    if (ca->GetInstanceID() > cb->GetInstanceID()) std::swap(ca, cb);
    Impl::Key key{ca->GetInstanceID(), cb->GetInstanceID()};
    auto it = impl_->index.find(key);
    if (it == impl_->index.end()) {
      impl_->index.emplace(key, pairs_.size());
      pairs_.push_back(Pair{ca, cb, key.a, key.b, true});
      events.push_back({ca, cb, 0});
    } else if (!pairs_[it->second].seen) {
      pairs_[it->second].seen = true;
      events.push_back({ca, cb, 1});
    }
  }
  // Pairs no longer touching (or with a side switched off or gone) end with an exit.
  for (size_t i = 0; i < pairs_.size();) {
    if (pairs_[i].seen) {
      ++i;
      continue;
    }
    events.push_back({pairs_[i].a, pairs_[i].b, 2});
    impl_->index.erase(Impl::Key{pairs_[i].ida, pairs_[i].idb});
    if (i + 1 != pairs_.size()) {
      pairs_[i] = std::move(pairs_.back());
      impl_->index[Impl::Key{pairs_[i].ida, pairs_[i].idb}] = i;
    }
    pairs_.pop_back();
  }
  // Reports last: a listener may switch colliders off or destroy them.
  auto batch = std::move(events);
  for (auto& e : batch) {
    if (!e.a || !e.b) continue;
    Dispatch(*e.a, *e.b, e.kind);
    if (e.a && e.b) Dispatch(*e.b, *e.a, e.kind);
  }
  batch.clear();
  impl_->events = std::move(batch);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                                                uint32_t layerMask, bool hitTriggers) {
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return std::nullopt;
  const float dist = std::min(maxDistance, 1e7f);
  for (auto& r : std::vector<Ref<Collider>>(colliders_))
    if (r) Sync(*r);
  impl_->world.updateAabbs();
  const btVector3 from = Bt(origin);
  const btVector3 to = from + Bt(direction) * (dist / len);
  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    bool triggers;
    Callback(const btVector3& f, const btVector3& t, uint32_t m, bool tr)
        : ClosestRayResultCallback(f, t), mask(m), triggers(tr) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      auto* c = static_cast<Collider*>(o->getUserPointer());
      if (!c || (c->isTrigger && !triggers)) return false;
      return (mask & (1u << LayerOf(*c))) != 0;
    }
  } cb(from, to, layerMask, hitTriggers);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  RaycastHit hit;
  hit.collider = static_cast<Collider*>(cb.m_collisionObject->getUserPointer());
  hit.point = En(cb.m_hitPointWorld);
  hit.normal = En(cb.m_hitNormalWorld);
  hit.distance = cb.m_closestHitFraction * dist;
  return hit;
}

}  // namespace engine::physics
