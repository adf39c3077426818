/*
 * Positions the rect children of layout groups in a row, a column or a grid by writing their local
 * positions. A dirty group lays itself out in its late update, and SetLayout clears the flag
 * before it places anything. Place serves both single-axis groups, while the grid works out a cell
 * from each child's index. The rebuilder either lays out a whole subtree at once or marks the
 * groups from a rectangle up to the root and leaves the work to their late updates.
 */
#include "engine/ui/layout.h"

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
// A child that fails this test takes neither a slot nor spacing. A LayoutElement excludes its
// child only while the element itself is active and enabled.
bool Laid(Transform* ct) {
  if (!ct->sceneObject()->activeSelf()) return false;
  auto* e = ct->sceneObject()->GetComponent<LayoutElement>();
  return !(e && e->isActiveAndEnabled() && e->ignoreLayout);
}

// Places each active rect child at the pen, top-left pivot arithmetic done for any pivot.
void Place(LayoutGroup* g, bool horizontal) {
  auto* self = dynamic_cast<RectTransform*>(g->transform());
  if (!self) return;
  const Rect r = self->rect();
  // With xMin -100, left padding 10, spacing 5 and two children 40 wide, the left edges land at
  // -90 and -45. Vertically the pen starts at the top and moves down, so it decreases.
  float pen = horizontal ? r.xMin() + static_cast<float>(g->padding.left) : r.yMax() - static_cast<float>(g->padding.top);
  bool first = true;
  for (Transform* ct : self->children()) {
    auto* c = dynamic_cast<RectTransform*>(ct);
    if (!c || !Laid(c)) continue;
    if (!first) pen += horizontal ? g->spacing() : -g->spacing();
    first = false;
    // The anchors are set before the rectangle is measured, so the size and edges used below are
    // those the child has with its final anchors.
    c->anchorMin = c->anchorMax = {0.5f, 0.5f};
    const Rect cr = c->rect();
    Vector3 p = c->localPosition();
    if (horizontal) {
      // Subtracting the child's own edge turns a pen position into a pivot position: with xMin -20
      // and the pen at -90, x becomes -70.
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
  // Children go first, so an outer group measures inner ones that are already laid out. Groups run
  // here whether or not they are dirty.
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

int GridLayoutGroup::ColumnCount() const {
  if (constraintCount > 0) return constraintCount;
  auto* self = dynamic_cast<RectTransform*>(transform());
  if (!self) return 1;
  const float inner = self->rect().width - static_cast<float>(padding.left + padding.right);
  const float step = cellSize.x + spacing();
  // The last column has no gap after it, so one spacing is added to the width: 320 wide with cells
  // of 100 and spacing 10 gives 330 / 110 = 3 columns, where 320 / 110 would give 2.
  const int n = step > 0 ? static_cast<int>((inner + spacing()) / step) : 1;
  return n < 1 ? 1 : n;
}

void GridLayoutGroup::SetLayout() {
  dirty_ = false;
  auto* self = dynamic_cast<RectTransform*>(transform());
  if (!self) return;
  const Rect r = self->rect();
  const int columns = ColumnCount();
  int i = 0;
  for (Transform* ct : self->children()) {
    auto* c = dynamic_cast<RectTransform*>(ct);
    if (!c || !Laid(c)) continue;
    // Cells fill row by row: with 3 columns, index 4 lands in column 1, row 1. Skipped children do
    // not advance the index, so they leave no hole.
    const int col = i % columns, row = i / columns;
    ++i;
    c->anchorMin = c->anchorMax = {0.5f, 0.5f};
    // Unlike the single-axis groups, the grid overwrites the child's size, and does so before
    // measuring it.
    c->sizeDelta = cellSize;
    const Rect cr = c->rect();
    Vector3 p = c->localPosition();
    p.x = r.xMin() + static_cast<float>(padding.left) + static_cast<float>(col) * (cellSize.x + spacing()) - cr.xMin();
    p.y = r.yMax() - static_cast<float>(padding.top) - static_cast<float>(row) * (cellSize.y + spacing()) - cr.yMax();
    c->set_localPosition(p);
  }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
  if (root) Rebuild(root);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  // The walk does not stop at the first group, because a change inside may move the groups further
  // up as well.
  for (Transform* t = rect; t; t = t->parent())
    for (Component* comp : t->sceneObject()->GetAllComponents())
      if (auto* g = dynamic_cast<LayoutGroup*>(comp)) g->SetDirty();
}

}  // namespace engine::ui
