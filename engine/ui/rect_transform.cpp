/*
 * Derives a rectangle's size and position from its parent's rectangle, and tests screen points
 * against the result. Nothing is cached: rect() climbs the chain of rectangle parents on each
 * call, so a change to an ancestor shows at the next read. The screen tests build on one another,
 * from a ray hitting the plane, to a local point, to a bounds check.
 */
#include "engine/ui/rect_transform.h"

#include "engine/render/camera.h"

namespace engine::ui {

// Only the direct parent counts; under a plain Transform the flag is false and anchors have no
// effect.
Rect RectTransform::ParentRect(bool* has) const {
  auto* p = dynamic_cast<const RectTransform*>(parent());
  *has = p != nullptr;
  return p ? p->rect() : Rect();
}

Rect RectTransform::rect() const {
  bool has = false;
  const Rect pr = ParentRect(&has);
  // The anchors' span adds a share of the parent to sizeDelta. With a parent 800 wide, anchors
  // 0.25 to 0.75 and a delta of -20, the width is 400 - 20 = 380, and a pivot of 0.5 puts the left
  // edge at -190.
  Vector2 size = sizeDelta;
  if (has) {
    size.x += pr.width * (anchorMax.x - anchorMin.x);
    size.y += pr.height * (anchorMax.y - anchorMin.y);
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
  bool has = false;
  const Rect pr = ParentRect(&has);
  if (!has) return {};
  // The pivot picks a point between the two anchors. For a parent spanning -400 to 400, anchors
  // 0.25 to 0.75 and pivot 0, the reference is -400 + 800 x 0.25 = -200.
  const float ax = anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x;
  const float ay = anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y;
  return {pr.x + pr.width * ax, pr.y + pr.height * ay};
}

Vector2 RectTransform::anchoredPosition() const {
  const Vector3 p = localPosition();
  const Vector2 ref = AnchorReference();
  return {p.x - ref.x, p.y - ref.y};
}

// Uses the anchors, pivot and parent size of this moment. Changing them later leaves the local
// position alone and shifts the anchored one, so set them first.
void RectTransform::set_anchoredPosition(Vector2 a) {
  const Vector2 ref = AnchorReference();
  Vector3 p = localPosition();
  set_localPosition({a.x + ref.x, a.y + ref.y, p.z});
}

Vector3 RectTransform::anchoredPosition3D() const {
  const Vector2 a = anchoredPosition();
  return {a.x, a.y, localPosition().z};
}

void RectTransform::set_anchoredPosition3D(Vector3 a) {
  set_anchoredPosition({a.x, a.y});
  // Read again after the call above, so that writing z keeps the new x and y.
  Vector3 p = localPosition();
  p.z = a.z;
  set_localPosition(p);
}

// Solves rect() for sizeDelta: a width of 300 under a parent 800 wide with a span of 0.5 stores
// 300 - 400 = -100. Axis 0 is the width, any other value the height.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  bool has = false;
  const Rect pr = ParentRect(&has);
  const float parent = has ? (axis == 0 ? pr.width : pr.height) : 0;
  const float span = axis == 0 ? anchorMax.x - anchorMin.x : anchorMax.y - anchorMin.y;
  (axis == 0 ? sizeDelta.x : sizeDelta.y) = size - parent * span;
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  const Rect r = rect();
  out[0] = TransformPoint({r.xMin(), r.yMin(), 0});
  out[1] = TransformPoint({r.xMin(), r.yMax(), 0});
  out[2] = TransformPoint({r.xMax(), r.yMax(), 0});
  out[3] = TransformPoint({r.xMax(), r.yMin(), 0});
}

std::unique_ptr<Component> RectTransform::Clone() const {
  auto t = std::make_unique<RectTransform>();
  t->set_localPosition(localPosition());
  t->set_localRotation(localRotation());
  t->set_localScale(localScale());
  t->anchorMin = anchorMin;
  t->anchorMax = anchorMax;
  t->pivot = pivot;
  t->sizeDelta = sizeDelta;
  return t;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screen,
                                                              const Camera* cam, Vector3* world) {
  if (!rt) return false;
  Vector3 origin{screen.x, screen.y, 0};
  Vector3 dir{0, 0, 1};
  if (cam) {
    Ray ray = cam->ScreenPointToRay({screen.x, screen.y, 0});
    origin = ray.origin;
    dir = ray.direction;
  }
  // The sign of the normal cancels in the division below, so a rectangle is also hit from behind.
  const Vector3 normal = rt->rotation() * Vector3::back();
  const float denom = Vector3::Dot(dir, normal);
  // A ray parallel to the plane has no single hit point; the output is left unwritten.
  if (std::abs(denom) < 1e-6f) return false;
  const float dist = Vector3::Dot(rt->position() - origin, normal) / denom;
  // A camera sees nothing behind its ray's origin, but in overlay mode a rectangle at negative z
  // is still a valid hit.
  if (cam && dist < 0) return false;
  *world = origin + dir * dist;
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screen,
                                                              const Camera* cam, Vector2* local) {
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rt, screen, cam, &world)) return false;
  const Vector3 l = rt->InverseTransformPoint(world);
  *local = {l.x, l.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screen, const Camera* cam) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rt, screen, cam, &local)) return false;
  const Rect r = rt->rect();
  // Edges count as inside, so a point on a border shared by two rectangles is in both.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

}  // namespace engine::ui
