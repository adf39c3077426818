/*
 * Logs pointer events, keeps isdown in step with them, and on release casts a ray whose hit goes
 * to a global script function. With no main camera, no physics world or no hit, the scripts are
 * not called.
 */
#include "presentation/click_object_3d.h"

#include <memory>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/lua/convert.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "framework/lua/lua_calls.h"

namespace presentation {

void ClickObject3D::OnPointerDown(engine::ui::PointerEventData&) {
  engine::Log::Info("OnPointerDown");
  isdown = true;
}

void ClickObject3D::OnPointerUp(engine::ui::PointerEventData&) {
  engine::Log::Info("OnPointerUp " + sceneObject()->name());
  isdown = false;
  engine::Camera* camera = engine::Camera::main();
  engine::physics::PhysicsWorld* world = engine::physics::PhysicsWorld::Instance.get();
  if (!camera || !world) return;
  const engine::Ray ray = camera->ScreenPointToRay(engine::Runtime::Get().input().mousePosition());
  // The mask has every layer bit set except bit 2, so objects on that layer are skipped.
  auto hit = world->Raycast(ray.origin, ray.direction, kReach, ~(1u << kIgnoreRaycastLayer), true);
  if (!hit || !hit->collider) return;
  // Shared ownership lets the scripts keep the record after this call returns.
  auto record = std::make_shared<RaycastHitRecord>(
      RaycastHitRecord{hit->point, hit->normal, hit->distance, engine::Ref<engine::Transform>(hit->collider->transform())});
  framework::Util::CallGlobalMethod("CsLinkLua/Message", "PointRaycast",
                                    {engine::lua::Traits<std::shared_ptr<RaycastHitRecord>>::To(record)});
}

}  // namespace presentation
