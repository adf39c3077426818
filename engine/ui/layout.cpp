#include "engine/ui/layout.h"

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
// Places each active rect child at the pen, top-left pivot arithmetic done for any pivot.
void Place(LayoutGroup* g, bool horizontal) {
  auto* self = dynamic_cast<RectTransform*>(g->transform());
  if (!self) return;
  const Rect r = self->rect();
  float pen = horizontal ? r.xMin() + static_cast<float>(g->padding.left) : r.yMax() - static_cast<float>(g->padding.top);
  bool first = true;
  for (Transform* ct : self->children()) {
    auto* c = dynamic_cast<RectTransform*>(ct);
    if (!c || !c->sceneObject()->activeSelf()) continue;
    if (!first) pen += horizontal ? g->spacing() : -g->spacing();
    first = false;
    c->anchorMin = c->anchorMax = {0.5f, 0.5f};
    const Rect cr = c->rect();
    Vector3 p = c->localPosition();
    if (horizontal) {
      p.x = pen - cr.xMin();
      p.y = r.yMax() - static_cast<float>(g->padding.top) - cr.yMax();
      pen += cr.width;
    } else {
      p.y = pen - cr.yMax();
      p.x = r.xMin() + static_cast<float>(g->padding.left) - cr.xMin();
      pen -= cr.height;
    }
    c->set_localPosition(p);
  }
}

void Rebuild(Transform* t) {
  for (Transform* c : t->children()) Rebuild(c);
  for (Component* comp : t->sceneObject()->GetAllComponents())
    if (auto* g = dynamic_cast<LayoutGroup*>(comp)) g->SetLayout();
}
}  // namespace

void LayoutGroup::LateUpdate() {
  if (!dirty_) return;
  SetLayout();
}

void HorizontalLayoutGroup::SetLayout() {
  dirty_ = false;
  Place(this, true);
}

void VerticalLayoutGroup::SetLayout() {
  dirty_ = false;
  Place(this, false);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
  if (root) Rebuild(root);
}

}  // namespace engine::ui
