/*
 * Turns mouse or finger input into a world point to aim at, and casts a ray to find what lies
 * under the pointer. TouchThePos compares the current finger ids with those of its previous call
 * to notice fingers that landed or lifted, and picks the finger to follow from that. GetTouchCount
 * shares this memory and empties it once no finger is left. The manager members at the end pass in
 * the runtime's input, the main camera and the physics world.
 */
#include "fish/field/fish_aim.h"

#include <algorithm>
#include <stdexcept>

#include "engine/physics/physics.h"
#include "engine/core/runtime.h"
#include "engine/render/camera.h"
#include "fish/field/fish_manager.h"

namespace fish {
namespace {

using engine::Vector3;

bool Has(const std::vector<int32_t>& v, int32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Ids of `from` that are not in `other`, in first-seen order, without repeats.
std::vector<int32_t> Missing(const std::vector<int32_t>& from, const std::vector<int32_t>& other) {
  std::vector<int32_t> out;
  for (int32_t id : from)
    if (!Has(other, id) && !Has(out, id)) out.push_back(id);
  return out;
}

Vector3 World(const engine::Camera& cam, engine::Vector2 screen) {
  return cam.ScreenToWorldPoint(Vector3(screen.x, screen.y, 0));
}

}  // namespace

Vector3 TouchAim::TouchThePos(const engine::Input& input, const engine::Camera* camera) {
  if (!camera) throw std::runtime_error("TouchThePos: there is no main camera");
  const auto& touches = input.touches();
  // With no fingers the mouse decides, and the remembered ids and both indices stay as they were.
  if (touches.empty()) {
    const Vector3 m = input.mousePosition();
    return camera->ScreenToWorldPoint(Vector3(m.x, m.y, 0));
  }
  std::vector<int32_t> now;
  now.reserve(touches.size());
  for (const auto& t : touches) now.push_back(t.fingerId);
  const auto gone = Missing(tempTpuchs, now);
  const auto added = Missing(now, tempTpuchs);
  // Stored plus one so that finger id 0 gives 1 and cannot be mistaken for the -1 that means none.
  if (!gone.empty()) Outindex = gone[0] + 1;
  // If several fingers land between two calls, the first of them in touch order counts as the
  // newest.
  if (!added.empty()) Inindex = added[0];

  const auto last = [&] { return World(*camera, touches.back().position); };
  Vector3 point;
  // A single finger resets both indices. With fingers 0 and 1 down, Inindex is 1 and touches[1] is
  // followed; if one of three lifts, Outindex is set and the last touch leads until one finger
  // remains.
  if (touches.size() == 1) {
    Outindex = -1;
    Inindex = -1;
    point = World(*camera, touches[0].position);
  } else if (Outindex == -1) {
    // The newest finger's id stands for its place in the list.
    if (Inindex == -1) point = Vector3(0, 0, 0);
    else if (size_t(Inindex) < touches.size()) point = World(*camera, touches[size_t(Inindex)].position);
    else point = last();
  } else {
    point = last();
  }
  // Stored last, because both comparisons above need the ids of the previous call.
  tempTpuchs = std::move(now);
  return point;
}

int32_t TouchAim::GetTouchCount(const engine::Input& input) {
  if (input.GetMouseButton(0)) return 1;
  if (input.touchCount() == 0) tempTpuchs.clear();
  return input.touchCount();
}

engine::Transform* TouchAim::FingerTouchTheFish(const engine::Input& input, const engine::Camera* camera,
                                                engine::physics::PhysicsWorld* world) {
  if (!camera || !world) return nullptr;
  const engine::Ray ray = camera->ScreenPointToRay(input.mousePosition());
  auto hit = world->Raycast(ray.origin, ray.direction);
  if (!hit || !hit->collider) return nullptr;
  return hit->collider->transform();
}

}  // namespace fish

// The managers' touch members, over the runtime's input, the main camera and the physics world.
namespace fish {

template <class V>
engine::Vector3 FishManagerT<V>::TouchThePos() {
  return aim_.TouchThePos(engine::Runtime::Get().input(), engine::Camera::main());
}

template <class V>
int32_t FishManagerT<V>::GetTouchCount() {
  return aim_.GetTouchCount(engine::Runtime::Get().input());
}

template <class V>
engine::Transform* FishManagerT<V>::FingerTouchTheFish() const {
  return TouchAim::FingerTouchTheFish(engine::Runtime::Get().input(), engine::Camera::main(),
                                      engine::physics::PhysicsWorld::Instance.get());
}

// The member templates are defined in this source file, so other files can link only to the
// variants instantiated here.
template engine::Vector3 FishManagerT<Fish3D>::TouchThePos();
template engine::Vector3 FishManagerT<Fish2D>::TouchThePos();
template int32_t FishManagerT<Fish3D>::GetTouchCount();
template int32_t FishManagerT<Fish2D>::GetTouchCount();
template engine::Transform* FishManagerT<Fish3D>::FingerTouchTheFish() const;
template engine::Transform* FishManagerT<Fish2D>::FingerTouchTheFish() const;

}  // namespace fish
