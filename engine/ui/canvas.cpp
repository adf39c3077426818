/*
 * Fits root canvases to the screen and works out draw order, event camera and group state by
 * walking up the transform tree at each call, with nothing cached. The shared state is
 * Canvas::scaleFactor: CanvasScaler::Apply computes and stores it, then calls UpdateRootRect,
 * which divides the screen size by it. Canvas also runs UpdateRootRect from its own Awake and
 * Update.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
Canvas* ParentCanvas(const Canvas* c) {
  // Starts at the parent, so a canvas never finds itself.
  for (Transform* p = c->transform()->parent(); p; p = p->parent())
    if (auto* pc = p->sceneObject()->GetComponent<Canvas>()) return pc;
  return nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const { return ParentCanvas(this) == nullptr; }

Canvas* Canvas::rootCanvas() const {
  const Canvas* c = this;
  while (Canvas* p = ParentCanvas(c)) c = p;
  return const_cast<Canvas*>(c);
}

Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  // Without a camera of its own, only a world-space root falls back to the main camera; a
  // camera-mode root yields null.
  if (Camera* cam = root->worldCamera.get()) return cam;
  return root->renderMode == RenderMode::WorldSpace ? Camera::main() : nullptr;
}

int Canvas::effectiveSortingOrder() const {
  if (overrideSorting || isRootCanvas()) return sortingOrder;
  // Not being a root guarantees a parent here, and the recursion ends at the root at the latest.
  return ParentCanvas(this)->effectiveSortingOrder();
}

void Canvas::UpdateRootRect() {
  if (!isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
  auto* rt = dynamic_cast<RectTransform*>(transform());
  Runtime* r = Runtime::Current();
  if (!rt || !r) return;
  const float s = scaleFactor > 0 ? scaleFactor : 1;
  const float w = static_cast<float>(r->screen().width()), h = static_cast<float>(r->screen().height());
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->pivot = {0.5f, 0.5f};
  // A 1920x1080 screen at factor 1.5 gives 1280x720 units, which the local scale of 1.5 brings
  // back to full size.
  rt->sizeDelta = {w / s, h / s};
  if (renderMode == RenderMode::ScreenSpaceOverlay) {
    rt->set_localPosition({w / 2, h / 2, 0});
    rt->set_localScale({s, s, s});
    rt->set_localRotation(Quaternion::identity());
  } else if (Camera* cam = worldCamera.get()) {
    // In front of the camera at the plane distance, sized to fill its view.
    const Vector3 bl = cam->ScreenToWorldPoint({0, 0, planeDistance});
    const Vector3 tr = cam->ScreenToWorldPoint({w, h, planeDistance});
    // World units per pixel: the view's height along the camera's up axis over the pixel height,
    // so 10 units across 1000 pixels give 0.01.
    const float unit = h > 0 ? Vector3::Dot(tr - bl, cam->transform()->up()) / h : 1;
    rt->set_position((bl + tr) * 0.5f);
    rt->set_rotation(cam->transform()->rotation());
    rt->set_localScale({unit * s, unit * s, unit * s});
  }
}

GroupState GroupStateOf(const Transform* t) {
  GroupState g;
  for (; t; t = t->parent()) {
    for (CanvasGroup* cg : t->sceneObject()->GetComponents<CanvasGroup>()) {
      g.alpha *= cg->alpha;
      g.interactable = g.interactable && cg->interactable;
      g.blocksRaycasts = g.blocksRaycasts && cg->blocksRaycasts;
      // The group's own values are already applied; what is skipped is any later group on this
      // object and all ancestors.
      if (cg->ignoreParentGroups) return g;
    }
  }
  return g;
}

float CanvasScaler::ScaleFactorFor(int w, int h) const {
  if (uiScaleMode != ScaleMode::ScaleWithScreenSize) return scaleFactor;
  const float rw = referenceResolution.x > 0 ? w / referenceResolution.x : 1;
  const float rh = referenceResolution.y > 0 ? h / referenceResolution.y : 1;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand: return std::min(rw, rh);
    case ScreenMatchMode::Shrink: return std::max(rw, rh);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
      // Blended in log space, so halfway between twice and half is one.
      if (rw <= 0 || rh <= 0) return 1;
      const float m = matchWidthOrHeight;
      // A weight of 0 gives rw and 1 gives rh; log2 needs the positive ratios ensured above.
      return std::pow(2.0f, std::log2(rw) * (1 - m) + std::log2(rh) * m);
    }
  }
}

void CanvasScaler::Apply() {
  Runtime* r = Runtime::Current();
  Canvas* c = sceneObject()->GetComponent<Canvas>();
  if (!r || !c || !c->isRootCanvas()) return;
  // Must be stored before UpdateRootRect, which reads it.
  c->scaleFactor = ScaleFactorFor(r->screen().width(), r->screen().height());
  c->UpdateRootRect();
}

}  // namespace engine::ui
