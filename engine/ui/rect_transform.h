#pragma once
// A transform with a rectangle: anchors in the parent's rectangle, a pivot and a size delta.
// The local position stays the truth; the anchored position is read and written through it.

#include "engine/core/transform.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class RectTransform : public Transform {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};

  // The rectangle in local space (relative to the pivot).
  Rect rect() const;
  // The anchored position: the pivot's offset from the anchor reference point.
  Vector2 anchoredPosition() const;
  void set_anchoredPosition(Vector2 p);
  Vector3 anchoredPosition3D() const;
  void set_anchoredPosition3D(Vector3 p);
  // Sets the size along one axis by adjusting sizeDelta for the current anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);
  // Corners in world space: bottom left, top left, top right, bottom right.
  void GetWorldCorners(Vector3 out[4]) const;

  std::unique_ptr<Component> Clone() const override;

 private:
  Vector2 AnchorReference() const;
  Rect ParentRect(bool* has) const;
};

// Screen points against rectangles, with the camera that sees them (null: screen-space overlay,
// where world units are pixels).
struct RectTransformUtility {
  static bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screen, const Camera* cam);
  // The point in the rectangle's plane under the screen point, in its local space.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screen, const Camera* cam,
                                                 Vector2* local);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rt, Vector2 screen, const Camera* cam,
                                                 Vector3* world);
};

}  // namespace engine::ui
