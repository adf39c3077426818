#pragma once
// HeBoomPanelCtrl: the full-screen panel on which the player drags the bomb's reticle. A press
// or a drag puts the reticle (the panel's child "Aim") under the pointer, kept inside the
// rectangle of its parent.

#include "engine/core/behaviour.h"
#include "engine/ui/event_data.h"
#include "engine/ui/rect_transform.h"

namespace fish {

class HeBoomPanelCtrl : public engine::Behaviour, public engine::ui::IDragHandler, public engine::ui::IPointerDownHandler {
 public:
  engine::Ref<engine::ui::RectTransform> parentRectTransform;
  engine::Ref<engine::ui::RectTransform> AimRectTransform;  // null when the reticle has a plain transform
  engine::Ref<engine::SceneObject> Aim;

  void OnDrag(engine::ui::PointerEventData& e) override { Follow(e); }
  void OnPointerDown(engine::ui::PointerEventData& e) override { Follow(e); }

  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override;

 protected:
  void Start() override;

 private:
  void Follow(const engine::ui::PointerEventData& e);
};

// `v` below `lo` takes `lo`, else above `hi` takes `hi`: defined also when lo > hi (a reticle
// larger than its panel), where it gives lo.
inline float ClampLowFirst(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace fish
