#include "fish/field/bomb_reticle.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"

namespace fish {

using engine::ui::RectTransform;

void HeBoomPanelCtrl::Start() {
  engine::Transform* aim = transform()->Find("Aim");
  Aim = aim ? aim->sceneObject() : nullptr;
  AimRectTransform = aim ? dynamic_cast<RectTransform*>(aim) : nullptr;
  parentRectTransform = aim && aim->parent() ? dynamic_cast<RectTransform*>(aim->parent()) : nullptr;
}

void HeBoomPanelCtrl::Follow(const engine::ui::PointerEventData& e) {
  if (!Aim) return;
  RectTransform* area = parentRectTransform.get();
  engine::Vector2 local;
  // Without its parent's rectangle the reticle has no place to go; a point the camera cannot
  // bring onto the panel's plane leaves it where it is.
  if (!area || !engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position,
                                                                                     e.pressEventCamera.get(), &local))
    return;
  engine::Transform* aim = Aim->transform();
  aim->set_localPosition({local.x, local.y, 0});
  // A reticle with a plain transform is kept inside as a point.
  const engine::Rect own = AimRectTransform ? AimRectTransform->rect() : engine::Rect{0, 0, 0, 0};
  const engine::Rect room = area->rect();
  const engine::Vector2 lo = room.min() - own.min(), hi = room.max() - own.max();
  const engine::Vector3 p = aim->localPosition();
  aim->set_localPosition({ClampLowFirst(p.x, lo.x, hi.x), ClampLowFirst(p.y, lo.y, hi.y), p.z});
}

std::unique_ptr<engine::Component> HeBoomPanelCtrl::Clone() const {
  auto c = std::make_unique<HeBoomPanelCtrl>();
  c->parentRectTransform = parentRectTransform;
  c->AimRectTransform = AimRectTransform;
  c->Aim = Aim;
  c->set_enabled(enabled());
  return c;
}

void HeBoomPanelCtrl::RemapReferences(const engine::ReferenceMap& map) {
  parentRectTransform = engine::Remap(map, parentRectTransform);
  AimRectTransform = engine::Remap(map, AimRectTransform);
  Aim = engine::Remap(map, Aim);
}

}  // namespace fish
