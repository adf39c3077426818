#pragma once
// Touch aiming of the fish field: the aiming point the cannon turns to, from the mouse pointer
// or from the fingers on the screen, and the hit box under the pointer. Both fish managers keep
// one TouchAim each; the queries do not change a fish.

#include <cstdint>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/math/vector3.h"

namespace engine {
class Camera;
namespace physics {
class PhysicsWorld;
}
}  // namespace engine

namespace fish {

class TouchAim {
 public:
  // The finger ids seen at the end of the last TouchThePos that saw touches.
  std::vector<int32_t> tempTpuchs;
  // -1, or the id of a finger found lifted plus one.
  int32_t Outindex = -1;
  // -1, or the id of the newest finger.
  int32_t Inindex = -1;

  // The world point to aim at. Throws std::runtime_error without a camera.
  engine::Vector3 TouchThePos(const engine::Input& input, const engine::Camera* camera);
  // 1 while the primary mouse button is held, else the number of touches.
  int32_t GetTouchCount(const engine::Input& input);
  // The transform of the first collider on the ray through the mouse pointer; null without a
  // camera or a physics world, or when the ray meets nothing.
  static engine::Transform* FingerTouchTheFish(const engine::Input& input, const engine::Camera* camera,
                                               engine::physics::PhysicsWorld* world);
};

}  // namespace fish
