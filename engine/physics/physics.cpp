#include "engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory_resource>
#include <unordered_map>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/overlap.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/split_broadphase.h"

namespace engine::physics {
namespace {

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 En(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

int LayerOf(const Collider& c) {
  int l = c.sceneObject() ? c.sceneObject()->layer() : 0;
  return l >= 0 && l < 32 ? l : 0;
}

// Event kinds: trigger enter, stay, exit, then collision enter, stay, exit.
enum Kind { kTriggerEnter, kTriggerStay, kTriggerExit, kCollisionEnter, kCollisionStay, kCollisionExit };

// Tells the behaviours of `self`'s object, through `all`: the caller's buffer, kept between
// reports. A listener may make further reports (stepping the world again) while it is told; those
// use buffers of their own (see PhysicsWorld::Impl::Reports), never this one.
void Dispatch(Collider& self, Collider& other, int kind, const Collision* collision, std::vector<Component*>& all) {
  SceneObject* o = self.sceneObject();
  if (!o) return;
  // Components destroyed meanwhile stay in memory to the end of the frame and read as off.
  o->GetAllComponents(all);
  for (Component* c : all) {
    if (!c->isActiveAndEnabled()) continue;
    Ref<Component> keep(c);
    if (kind <= kTriggerExit) {
      auto* l = dynamic_cast<TriggerListener*>(c);
      if (!l) continue;
      if (kind == kTriggerEnter) l->OnTriggerEnter(other);
      else if (kind == kTriggerStay) l->OnTriggerStay(other);
      else l->OnTriggerExit(other);
    } else {
      auto* l = dynamic_cast<CollisionListener*>(c);
      if (!l) continue;
      if (kind == kCollisionEnter) l->OnCollisionEnter(*collision);
      else if (kind == kCollisionStay) l->OnCollisionStay(*collision);
      else l->OnCollisionExit(*collision);
    }
    if (self.IsDestroyed() || other.IsDestroyed()) return;
  }
}

bool Moves(const btCollisionObject* o) { return !o->isStaticOrKinematicObject(); }

// A solid contact begins when the surfaces touch and lasts while they stay within this gap: a
// resting body hovers about zero separation, and must not flicker between enter and exit.
constexpr float kContactGap = 0.02f;

// Surfaces in contact answer with the mean of their materials.
btScalar MeanRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * 0.5f;
}
btScalar MeanFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * 0.5f;
}

float MassOf(const Rigidbody& r) { return r.mass > 1e-7f ? r.mass : 1e-7f; }

// A collider's place in the world, found in one walk up its parents: its centre through each
// level's scale, rotation and position in turn (the transform's matrix, without building one per
// level), the product of the rotations and the lossy scale.
struct WorldPose {
  Vector3 center;
  Quaternion rotation;
  Vector3 scale;
};

WorldPose PoseOf(const Transform& t, Vector3 center) {
  WorldPose w{center, Quaternion::identity(), Vector3::one()};
  for (const Transform* n = &t; n; n = n->parent()) {
    const Quaternion r = n->localRotation();
    w.center = n->localPosition() + r * Vector3::Scale(n->localScale(), w.center);
    w.rotation = r * w.rotation;
    w.scale = Vector3::Scale(n->localScale(), w.scale);
  }
  w.rotation = w.rotation.normalized();
  return w;
}

bool Same(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

struct Collider::Body {
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
  btCollisionObject* live = nullptr;  // what is in the world: `object`, or the rigid body
  Ref<PhysicsWorld> world;
  Vector3 scale{1, 1, 1};
  int layer = -1;
  uint32_t mask = 0;
  int flags = -1;
  // The pose the last step wrote back, which tells a moved transform from the body's own motion.
  bool wrote = false;
  Vector3 wrotePos;
  Quaternion wroteRot;
  size_t slot = 0;  // its place in the world's list
};

// Solid colliders that no body moves never pair with one another, so the broadphase keeps them
// apart and never searches among them. A collider whose kind changes re-enters the world.
bool Passive(const btBroadphaseProxy& p) {
  auto* o = static_cast<const btCollisionObject*>(p.m_clientObject);
  auto* c = static_cast<const Collider*>(o->getUserPointer());
  return !c || (!c->isTrigger && !Moves(o));
}

// Only pairs with a trigger, or of a solid collider with one that moves on a body, are made:
// many solid boxes in one place (pooled fish parked together) cost nothing.
struct ReportedPairsOnly : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    auto* a = static_cast<Collider*>(o0->getUserPointer());
    auto* b = static_cast<Collider*>(o1->getUserPointer());
    if (!a || !b) return false;
    if (a->isTrigger || b->isTrigger) return true;
    return (Moves(o0) || Moves(o1)) && a->sceneObject() != b->sceneObject();
  }
};

// A trigger needs only whether its pair overlaps: that is decided here by a yes/no test of the
// two shapes, with no contact search (Bullet would find a penetration depth for every such pair
// every step), and touching counts, so a pair whose surfaces just meet stays in. Solid pairs go
// on to Bullet's contacts, which bodies need for their response and listeners for the normals.
struct TriggerDispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  std::vector<const btCollisionObject*> touching;  // trigger pairs found overlapping, two by two
};

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  auto* a = static_cast<const Collider*>(o0->getUserPointer());
  auto* b = static_cast<const Collider*>(o1->getUserPointer());
  if (a && b && (a->isTrigger || b->isTrigger)) {
    if (!dispatcher.needsCollision(o0, o1)) return;
    const std::optional<bool> overlap =
        ShapesOverlap(*o0->getCollisionShape(), o0->getWorldTransform(), *o1->getCollisionShape(), o1->getWorldTransform());
    if (overlap) {
      if (pair.m_algorithm) {  // made while the pair was solid: its contacts no longer apply
        pair.m_algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
      }
      if (*overlap) {
        auto& touching = static_cast<TriggerDispatcher&>(dispatcher).touching;
        touching.push_back(o0);
        touching.push_back(o1);
      }
      return;
    }
  }
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

struct PhysicsWorld::Impl {
  ReportedPairsOnly filter;
  Impl() {
    dispatcher.setNearCallback(&NearCallback);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    gCalculateCombinedRestitutionCallback = &MeanRestitution;
    gCalculateCombinedFrictionCallback = &MeanFriction;
  }
  btDefaultCollisionConfiguration config;
  TriggerDispatcher dispatcher{&config};
  SplitBroadphase broadphase{&Passive};
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  struct Key {
    uint64_t a, b;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
  };
  // Pair key to its place in pairs_. Pairs come and go as things move; their nodes go back to
  // this pool and are used again, so a steady step allocates nothing.
  std::pmr::unsynchronized_pool_resource pool;
  std::pmr::unordered_map<Key, size_t, KeyHash> index{&pool};
  struct Event {
    Ref<Collider> a, b;
    int kind;
    uint32_t first = 0, count = 0;  // its points in `contacts`
  };
  // A solid pair's contact points as seen from its first collider.
  struct RawContact {
    Vector3 onA, onB, towardA;
    float separation;
  };
  // What one step reports, and the buffers it reports through. A listener that steps the world
  // again while it is told gets the next set, so nothing the outer step still reads is cleared
  // or moved; each set is kept for the next step at its depth, so steady steps allocate nothing.
  struct Reports {
    std::vector<Event> events;
    std::vector<RawContact> contacts;
    std::vector<ContactPoint> view;  // one side of one event, handed to the listeners
    std::vector<Component*> listeners;
  };
  std::deque<Reports> reports;  // by depth; a deque keeps outer sets in place as it grows
  size_t depth = 0;
  std::vector<const btCollisionObject*> pushed;  // bodies a contact pushed in this step
};

// ---------------------------------------------------------------- colliders

Collider::Collider() : body_(std::make_unique<Body>()) { body_->object.setUserPointer(this); }

Collider::~Collider() {
  if (PhysicsWorld* w = body_->world.get()) w->Remove(*this);
  if (rigidbody_) {
    rigidbody_->collider_ = nullptr;
    rigidbody_->body_->setUserPointer(nullptr);
  }
}

std::unique_ptr<Component> Collider::Clone() const {
  auto c = std::make_unique<Collider>();
  CopyTo(*c);
  return c;
}

int CharacterController::Move(Vector3 motion) {
  if (Transform* t = transform()) t->set_position(t->position() + motion);
  const float dt = Runtime::Get().time().deltaTime();
  velocity_ = dt > 0 ? motion * (1.0f / dt) : Vector3{0, 0, 0};
  return 0;
}

void Collider::CopyTo(Collider& c) const {
  c.shape = shape;
  c.center = center;
  c.size = size;
  c.radius = radius;
  c.height = height;
  c.isTrigger = isTrigger;
  c.material = material;
  c.set_enabled(enabled());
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
  while (!colliders_.empty()) Remove(*colliders_.back());
}

void PhysicsWorld::Awake() { Instance = this; }

void PhysicsWorld::OnDestroy() {
  while (!colliders_.empty()) Remove(*colliders_.back());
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
  if (!c.rigidbody_ && c.sceneObject()) {
    Rigidbody* r = c.sceneObject()->GetComponent<Rigidbody>();
    if (r && !r->collider_ && r->isActiveAndEnabled()) {
      c.rigidbody_ = r;
      r->collider_ = &c;
      r->body_->setUserPointer(&c);
    }
  }
  c.body_->slot = colliders_.size();
  colliders_.push_back(&c);
  Sync(c);
}

void PhysicsWorld::Remove(Collider& c) {
  Collider::Body& b = *c.body_;
  if (b.live) impl_->world.removeCollisionObject(b.live);
  b.live = nullptr;
  b.world = nullptr;
  b.layer = -1;
  if (b.slot < colliders_.size() && colliders_[b.slot] == &c) {
    colliders_[b.slot] = colliders_.back();
    colliders_[b.slot]->body_->slot = b.slot;
    colliders_.pop_back();
  }
}

// Places the collider's body where its object is; rebuilds the shape when it or the scale
// changed. False when the collider has no usable shape (then it takes no part).
bool PhysicsWorld::Sync(Collider& c) {
  Collider::Body& b = *c.body_;
  Transform* t = c.transform();
  if (!t) return false;
  Rigidbody* r = c.rigidbody_;
  btRigidBody* rb = r ? r->body_.get() : nullptr;
  const bool kinematic = r && r->isKinematic;
  btCollisionObject& obj = rb ? static_cast<btCollisionObject&>(*rb) : b.object;
  const int flags = (c.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0) |
                    (!rb ? btCollisionObject::CF_STATIC_OBJECT : kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : 0);
  const WorldPose pose = PoseOf(*t, c.center);
  const Vector3 s = pose.scale;
  const Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  const int layer = LayerOf(c);
  const uint32_t mask = masks_[size_t(layer)];
  const bool rebuild = c.shape_dirty_ || !b.shape || as.x != b.scale.x || as.y != b.scale.y || as.z != b.scale.z;
  // A changed kind (trigger, body, kinematic) re-enters the world so its pairs are made anew.
  const bool relink = rebuild || layer != b.layer || mask != b.mask || b.live != &obj || flags != b.flags;
  if (relink) {
    if (b.live) impl_->world.removeCollisionObject(b.live);
    b.live = nullptr;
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
    b.flags = flags;
    obj.setCollisionShape(b.shape.get());
    obj.setCollisionFlags(flags);
    if (rb) {
      rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      rb->forceActivationState(DISABLE_DEACTIVATION);
      b.wrote = false;
      impl_->world.addRigidBody(rb, int(1u << layer), int(mask));
    } else {
      impl_->world.addCollisionObject(&obj, int(1u << layer), int(mask));
    }
    b.live = &obj;
  }
  obj.setRestitution(c.material.bounciness);
  obj.setFriction(c.material.friction);
  if (rb) {
    const float m = kinematic ? 0.0f : MassOf(*r);
    if (m != rb->getMass() || relink) {
      btVector3 inertia(0, 0, 0);
      if (m > 0) b.shape->calculateLocalInertia(m, inertia);
      rb->setMassProps(m, inertia);
      rb->updateInertiaTensor();
    }
    rb->setGravity(r->useGravity && !kinematic ? Bt(gravity_) : btVector3(0, 0, 0));
  }
  // A moving body keeps its own exact pose unless something moved its transform.
  if (rb && !kinematic && b.wrote && Same(t->position(), b.wrotePos) && Same(t->rotation(), b.wroteRot)) return true;
  const Quaternion q = pose.rotation;
  btTransform x(btQuaternion(q.x, q.y, q.z, q.w), Bt(pose.center));
  obj.setWorldTransform(x);
  // Its box follows now, while the object is at hand; a pass over the whole world would fetch
  // every object again.
  impl_->world.updateSingleAabb(&obj);
  // A kinematic body's velocity comes from its last pose to this one; a first pose has none.
  if (rb && (!kinematic || relink)) rb->setInterpolationWorldTransform(x);
  return true;
}

// Puts a moving body's pose back on its object. Free flight gets the half step of gravity the
// step-wise integration loses, so throws follow the exact parabola.
void PhysicsWorld::WriteBack(Collider& c, bool freeFlight, float dt) {
  Collider::Body& b = *c.body_;
  btRigidBody* rb = c.rigidbody_->body_.get();
  btTransform x = rb->getWorldTransform();
  if (freeFlight && c.rigidbody_->useGravity) {
    x.setOrigin(x.getOrigin() - Bt(gravity_) * (0.5f * dt * dt));
    rb->setWorldTransform(x);
    rb->setInterpolationWorldTransform(x);
  }
  Transform* t = c.transform();
  const btQuaternion q = x.getRotation();
  t->set_rotation(Quaternion(q.x(), q.y(), q.z(), q.w()));
  t->set_position(En(x.getOrigin()) - (t->TransformPoint(c.center) - t->position()));
  b.wrote = true;
  b.wrotePos = t->position();
  b.wroteRot = t->rotation();
}

void PhysicsWorld::Attach(Rigidbody& r) {
  if (r.collider_ || !r.sceneObject()) return;
  Collider* pick = nullptr;
  for (Collider* c : r.sceneObject()->GetComponents<Collider>()) {
    if (c->rigidbody_) continue;
    if (!pick || (c->isActiveAndEnabled() && !pick->isActiveAndEnabled())) pick = c;
  }
  if (!pick) return;
  pick->rigidbody_ = &r;
  r.collider_ = pick;
  r.body_->setUserPointer(pick);
}

void PhysicsWorld::Detach(Rigidbody& r) {
  Collider* c = r.collider_;
  if (!c) return;
  Collider::Body& b = *c->body_;
  if (b.live == r.body_.get()) {
    if (PhysicsWorld* w = b.world.get()) w->impl_->world.removeCollisionObject(b.live);
    b.live = nullptr;
  }
  c->rigidbody_ = nullptr;
  r.collider_ = nullptr;
  r.body_->setUserPointer(nullptr);
}

void PhysicsWorld::Simulate() {
  // Syncing runs no behaviour code, so the list cannot change under it.
  for (Collider* c : colliders_)
    if (!c->IsDestroyed()) Sync(*c);
  btDispatcher* d = impl_->world.getDispatcher();
  impl_->dispatcher.touching.clear();
  if (impl_->world.getNonStaticRigidBodies().size() == 0) {
    // The boxes are current (Sync placed them): pairs and contacts only.
    impl_->world.computeOverlappingPairs();
    d->dispatchAllCollisionPairs(impl_->broadphase.getOverlappingPairCache(), impl_->world.getDispatchInfo(), d);
  } else {
    Runtime* rt = Runtime::Current();
    const float dt = rt ? rt->time().fixedDeltaTime() : 0.02f;
    impl_->world.stepSimulation(dt, 0, dt);
    auto& pushed = impl_->pushed;
    pushed.clear();
    for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
      btPersistentManifold* m = d->getManifoldByIndexInternal(i);
      for (int j = 0; j < m->getNumContacts(); ++j)
        if (m->getContactPoint(j).getAppliedImpulse() > 0) {
          pushed.push_back(m->getBody0());
          pushed.push_back(m->getBody1());
          break;
        }
    }
    for (Collider* r : colliders_) {
      Collider& c = *r;
      if (c.IsDestroyed() || !c.rigidbody_ || c.rigidbody_->isKinematic || c.body_->live != c.rigidbody_->body_.get()) continue;
      const bool free = std::find(pushed.begin(), pushed.end(), c.body_->live) == pushed.end();
      WriteBack(c, free, dt);
    }
  }
  for (auto& p : pairs_) p.seen = false;
  // This step's buffers, at its depth (deeper while a listener steps the world again).
  if (impl_->depth == impl_->reports.size()) impl_->reports.emplace_back();
  Impl::Reports& mine = impl_->reports[impl_->depth];
  struct Level {
    size_t& depth;
    explicit Level(size_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(impl_->depth);
  auto& events = mine.events;
  auto& contacts = mine.contacts;
  events.clear();
  contacts.clear();
  // A pair found touching this step: from a manifold (solid pairs, and triggers of a shape the
  // yes/no test does not know), or, with no manifold, a trigger pair that test found overlapping.
  auto note = [&](Collider* ca, Collider* cb, const btPersistentManifold* m) {
    const bool trigger = ca->isTrigger || cb->isTrigger;
    float nearest = m ? 1e30f : 0.0f;
    if (m)
      for (int j = 0; j < m->getNumContacts(); ++j) nearest = std::min(nearest, float(m->getContactPoint(j).getDistance()));
    const bool swapped = ca->GetInstanceID() > cb->GetInstanceID();
    if (swapped) std::swap(ca, cb);
    // Solid pairs are kept apart from trigger pairs of the same two colliders.
    Impl::Key key{ca->GetInstanceID(), cb->GetInstanceID() * 2 + (trigger ? 0 : 1)};
    auto it = impl_->index.find(key);
    const bool ongoing = it != impl_->index.end();
    if (!(nearest <= 0 || (!trigger && ongoing && nearest <= kContactGap))) return;
    const auto first = uint32_t(contacts.size());
    if (!trigger && m) {
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > kContactGap) continue;
        // Bullet's normal points from body 1 toward body 0.
        Vector3 onA = En(swapped ? pt.m_positionWorldOnB : pt.m_positionWorldOnA);
        Vector3 onB = En(swapped ? pt.m_positionWorldOnA : pt.m_positionWorldOnB);
        Vector3 n = En(swapped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
        contacts.push_back({onA, onB, n, pt.getDistance()});
      }
    }
    const uint32_t count = uint32_t(contacts.size()) - first;
    const int base = trigger ? kTriggerEnter : kCollisionEnter;
    if (!ongoing) {
      impl_->index.emplace(key, pairs_.size());
      pairs_.push_back(Pair{ca, cb, key.a, key.b, true});
      events.push_back({ca, cb, base, first, count});
    } else if (!pairs_[it->second].seen) {
      pairs_[it->second].seen = true;
      events.push_back({ca, cb, base + 1, first, count});
    }
  };
  for (int i = 0, n = d->getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    auto* ca = static_cast<Collider*>(m->getBody0()->getUserPointer());
    auto* cb = static_cast<Collider*>(m->getBody1()->getUserPointer());
    if (!ca || !cb) continue;
    if (!ca->isTrigger && !cb->isTrigger && !Moves(m->getBody0()) && !Moves(m->getBody1())) continue;
    note(ca, cb, m);
  }
  const auto& touching = impl_->dispatcher.touching;
  for (size_t i = 0; i + 1 < touching.size(); i += 2)
    note(static_cast<Collider*>(touching[i]->getUserPointer()), static_cast<Collider*>(touching[i + 1]->getUserPointer()),
         nullptr);
  // Pairs no longer touching (or with a side switched off or gone) end with an exit.
  for (size_t i = 0; i < pairs_.size();) {
    if (pairs_[i].seen) {
      ++i;
      continue;
    }
    events.push_back({pairs_[i].a, pairs_[i].b, (pairs_[i].idb & 1) ? kCollisionExit : kTriggerExit});
    impl_->index.erase(Impl::Key{pairs_[i].ida, pairs_[i].idb});
    if (i + 1 != pairs_.size()) {
      pairs_[i] = std::move(pairs_.back());
      impl_->index[Impl::Key{pairs_[i].ida, pairs_[i].idb}] = i;
    }
    pairs_.pop_back();
  }
  // Reports last: a listener may switch colliders off or destroy them, or step the world again.
  auto& view = mine.view;
  auto& listeners = mine.listeners;
  // One side of a solid event: points on the other collider, normals toward this one.
  auto side = [&](const Impl::Event& e, bool first, Collider* other) {
    view.clear();
    for (uint32_t k = e.first; k < e.first + e.count; ++k) {
      const Impl::RawContact& p = contacts[k];
      view.push_back(first ? ContactPoint{p.onB, p.towardA, p.separation}
                           : ContactPoint{p.onA, Vector3{-p.towardA.x, -p.towardA.y, -p.towardA.z}, p.separation});
    }
    return Collision{other, std::span<const ContactPoint>(view.data(), view.size())};
  };
  for (auto& e : events) {
    if (!e.a || !e.b) continue;
    if (e.kind <= kTriggerExit) {
      Dispatch(*e.a, *e.b, e.kind, nullptr, listeners);
      if (e.a && e.b) Dispatch(*e.b, *e.a, e.kind, nullptr, listeners);
      continue;
    }
    Collision ca = side(e, true, e.b.get());
    Dispatch(*e.a, *e.b, e.kind, &ca, listeners);
    if (!e.a || !e.b) continue;
    Collision cb = side(e, false, e.a.get());
    Dispatch(*e.b, *e.a, e.kind, &cb, listeners);
  }
  // Handles let go now rather than at the next step.
  events.clear();
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                                                uint32_t layerMask, bool hitTriggers) {
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return std::nullopt;
  const float dist = std::min(maxDistance, 1e7f);
  for (Collider* c : colliders_)
    if (!c->IsDestroyed()) Sync(*c);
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
