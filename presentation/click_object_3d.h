#pragma once
// A 3D object that reports clicks to the scripts: a press on the object marks it; on that press's
// release, wherever the pointer is then, a ray from the main camera through the pointer goes into
// the physics world and whatever it meets first is handed to "CsLinkLua/Message" PointRaycast.

#include "engine/core/behaviour.h"
#include "engine/core/transform.h"
#include "engine/math/vector3.h"
#include "engine/ui/event_data.h"

namespace presentation {

// What the ray met, as the scripts get it: kept by handle, so a record held past the collider's
// life reads a null transform.
struct RaycastHitRecord {
  engine::Vector3 point;
  engine::Vector3 normal;
  float distance = 0;
  engine::Ref<engine::Transform> transform;
};

class ClickObject3D : public engine::Behaviour,
                      public engine::ui::IPointerDownHandler,
                      public engine::ui::IPointerUpHandler {
 public:
  // The ray's reach in world units, and the layer of objects that ray casts pass through.
  static constexpr float kReach = 100;
  static constexpr int kIgnoreRaycastLayer = 2;

  bool isdown = false;

  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;
};

}  // namespace presentation
