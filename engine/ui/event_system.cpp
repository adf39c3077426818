/*
 * Finds the graphics under a pointer and runs a press, move and release cycle for each pointer id.
 * A screen position goes through Hit, which takes the front of the sorted ray-cast results; the
 * calls that name an object build that result themselves. Press picks the objects for the press
 * and the drag and stores them in the pointer's data, Move decides when a drag starts, and Release
 * sends the closing events and clears that state. Enabled ray casters and event systems register
 * in two static lists and must leave them when disabled, since the lists hold raw pointers.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
// A function-local static is built on first use, so the list exists whenever the first ray caster
// is enabled.
std::vector<BaseRaycaster*>& Raycasters() {
  static std::vector<BaseRaycaster*> list;
  return list;
}
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> list;
  return list;
}

}  // namespace

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }

void BaseRaycaster::OnEnable() { Raycasters().push_back(this); }

void BaseRaycaster::OnDisable() {
  auto& v = Raycasters();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = sceneObject()->GetComponent<Canvas>();
  return c ? c->eventCamera() : nullptr;
}

namespace {
// One walk of the canvas subtree, carrying each node's local-to-world matrix down.
struct GraphicWalk {
  // Raycast fills these members by position, so their order must match its initializer.
  const PointerEventData& e;
  std::vector<RaycastResult>& out;
  Camera* cam;
  Vector3 origin, dir, view;
  bool ignoreReversed;
  int depth = 0;

  void Visit(Transform* t, const Matrix4x4& parent) {
    // An inactive node hides its whole subtree, so testing the node's own flag is enough on the
    // way down.
    if (!t->sceneObject()->activeSelf()) return;
    const Matrix4x4 m = parent * Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    // Numbers nodes parent first, whether or not they are hit: root 0, first child 1, that child's
    // child 2, second child 3. A larger number therefore means drawn later.
    const int d = depth++;
    Test(t, m, d);
    for (Transform* c : t->children()) Visit(c, m);
  }

  void Test(Transform* t, const Matrix4x4& m, int d) {
    Graphic* g = t->sceneObject()->GetComponent<Graphic>();
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) return;
    auto* rt = dynamic_cast<RectTransform*>(t);
    if (!rt) return;
    // Skips rectangles seen from behind or exactly edge-on.
    if (ignoreReversed && Vector3::Dot(view, m.MultiplyVector(Vector3::forward())) <= 0) return;
    const Rect r = rt->rect();
    if (!cam) {
      // Seen straight on: the corners' bounds rule most rectangles out before any inverse.
      float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
      for (const Vector3& c : {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMax(), r.yMin(), 0),
                               Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0)}) {
        const Vector3 w = m.MultiplyPoint3x4(c);
        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x), y0 = std::min(y0, w.y), y1 = std::max(y1, w.y);
      }
      // This can only reject. The bounds of a rotated rectangle are larger than the rectangle, so
      // a point inside them still needs the exact test below.
      if (origin.x < x0 || origin.x > x1 || origin.y < y0 || origin.y > y1) return;
    }
    // The ray in the rectangle's space, met with its plane z = 0.
    const Matrix4x4 inv = m.inverse();
    const Vector3 o = inv.MultiplyPoint3x4(origin);
    const Vector3 v = inv.MultiplyVector(dir);
    // A ray parallel to the plane never meets it, and the division below would blow up.
    if (std::abs(v.z) < 1e-9f) return;
    // Solves o.z + s * v.z = 0: with o.z = -10 and v.z = 2, s is 5.
    const float s = -o.z / v.z;
    // Negative s lies behind the camera. Without a camera the ray starts at z = 0, and elements on
    // either side of that plane still count.
    if (cam && s < 0) return;
    const Vector3 local = o + v * s;
    if (local.x < r.xMin() || local.x > r.xMax() || local.y < r.yMin() || local.y > r.yMax()) return;
    if (!GroupStateOf(t).blocksRaycasts) return;
    RaycastResult hit;
    hit.gameObject = Ref<SceneObject>(t->sceneObject());
    hit.camera = Ref<Camera>(cam);
    hit.depth = d;
    Canvas* gc = g->canvas();
    hit.sortingOrder = gc ? gc->effectiveSortingOrder() : 0;
    hit.screenPosition = e.position;
    hit.worldPosition = m.MultiplyPoint3x4(local);
    // Depth along the view direction, not straight-line distance; without a camera it stays 0.
    if (cam) hit.distance = Vector3::Dot(hit.worldPosition - cam->transform()->position(), view);
    out.push_back(hit);
  }
};
}  // namespace

void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) {
  if (!sceneObject()->GetComponent<Canvas>()) return;
  Camera* cam = eventCamera();
  // Starts with the case without a camera, where world x and y are compared directly with the
  // screen point and the ray runs along +z. A camera replaces origin, direction and view below.
  GraphicWalk walk{e, out, cam, {e.position.x, e.position.y, 0}, {0, 0, 1}, Vector3::forward(), ignoreReversedGraphics};
  if (cam) {
    const Ray ray = cam->ScreenPointToRay({e.position.x, e.position.y, 0});
    walk.origin = ray.origin;
    walk.dir = ray.direction;
    walk.view = cam->transform()->forward();
  }
  Transform* t = transform();
  // Visit applies the root's own local transform, so the walk starts from the parent's matrix.
  walk.Visit(t, t->parent() ? t->parent()->localToWorldMatrix() : Matrix4x4::identity());
}

bool ExecuteOn(SceneObject* o, PointerEventData& e, bool (*call)(Component*, PointerEventData&)) {
  if (!o) return false;
  // A handler may destroy the object; this reference then tests false and the loop stops before
  // touching further components.
  Ref<SceneObject> keep(o);
  bool any = false;
  for (Component* c : o->GetAllComponents()) {
    if (!keep) break;
    if (!c->isActiveAndEnabled()) continue;
    bool handled = false;
    Runtime::Guard("pointer handler", c, [&] { handled = call(c, e); });
    any = any || handled;
  }
  return any;
}

// Disabling the latest system makes the one enabled before it current again.
EventSystem* EventSystem::current() { return Systems().empty() ? nullptr : Systems().back(); }

void EventSystem::OnEnable() { Systems().push_back(this); }

void EventSystem::OnDisable() {
  auto& v = Systems();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void EventSystem::RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const {
  out.clear();
  const std::vector<BaseRaycaster*> casters = Raycasters();
  for (BaseRaycaster* r : casters)
    if (r->isActiveAndEnabled()) r->Raycast(e, out);
  // Sorting order decides first, then depth, then the nearer hit: order 1 with depth 2 beats order
  // 0 with depth 9. Full ties keep the order in which the ray casters reported them.
  std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.distance < b.distance;
  });
}

RaycastResult EventSystem::Hit(Vector2 screen) const {
  PointerEventData probe;
  probe.position = screen;
  std::vector<RaycastResult> hits;
  RaycastAll(probe, hits);
  // With no hits the result holds a null object, so a press there finds no handlers.
  return hits.empty() ? RaycastResult{} : hits.front();
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : &it->second.data;
}

void EventSystem::Press(Pointer& p, const RaycastResult& hit) {
  PointerEventData& e = p.data;
  p.pressed = true;
  e.eligibleForClick = true;
  e.delta = {};
  e.dragging = false;
  e.useDragThreshold = true;
  e.pressPosition = e.position;
  e.pointerCurrentRaycast = hit;
  e.pointerPressRaycast = hit;
  e.pressEventCamera = hit.camera;
  SceneObject* target = hit.gameObject.get();
  e.pointerEnter = Ref<SceneObject>(target);
  // The nearest down handler takes the press; a click handler is looked up only when there is
  // none. If a child handles just the down and its parent the click, the child is the pressed
  // object and Release sends no click.
  SceneObject* pressed = GetEventHandler<IPointerDownHandler>(target);
  if (pressed) Execute<IPointerDownHandler, &IPointerDownHandler::OnPointerDown>(pressed, e);
  else pressed = GetEventHandler<IPointerClickHandler>(target);
  e.pointerPress = Ref<SceneObject>(pressed);
  e.rawPointerPress = Ref<SceneObject>(target);
  if (Runtime* r = Runtime::Current()) e.clickTime = r->time().unscaledTime();
  // The drag target is fixed at the press, so the drag goes on after the pointer leaves the
  // object.
  e.pointerDrag = Ref<SceneObject>(GetEventHandler<IDragHandler>(target));
}

void EventSystem::Move(Pointer& p, Vector2 screen, const RaycastResult& hit) {
  PointerEventData& e = p.data;
  // Needs the old position, so it comes before the next line overwrites it.
  e.delta = screen - e.position;
  e.position = screen;
  e.pointerCurrentRaycast = hit;
  if (!p.pressed) return;
  SceneObject* drag = e.pointerDrag.get();
  if (!drag) return;
  if (!e.dragging) {
    const float limit = static_cast<float>(pixelDragThreshold);
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 100 and
    // starts the drag, while (6, 7) gives 85 and doesn't.
    if (!e.useDragThreshold || (e.pressPosition - screen).sqrMagnitude() >= limit * limit) {
      Execute<IBeginDragHandler, &IBeginDragHandler::OnBeginDrag>(drag, e);
      e.dragging = true;
    }
  }
  if (!e.dragging) return;
  // A drag taken by another object cancels the press: the pressed object gets its up event and no
  // click can follow. When one object has both roles, the press stays and a click is still
  // possible. On later moves pointerPress is null, which ExecuteOn ignores.
  if (e.pointerPress.get() != drag) {
    Execute<IPointerUpHandler, &IPointerUpHandler::OnPointerUp>(e.pointerPress.get(), e);
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
  }
  // Reads the target again, since the handlers above may have destroyed it.
  if (e.delta.sqrMagnitude() > 0) Execute<IDragHandler, &IDragHandler::OnDrag>(e.pointerDrag.get(), e);
}

void EventSystem::Release(Pointer& p, const RaycastResult& hit) {
  PointerEventData& e = p.data;
  e.pointerCurrentRaycast = hit;
  SceneObject* pressed = e.pointerPress.get();
  // The up event goes to the pressed object wherever the pointer is released. Up, click and end of
  // drag are sent in that order, and the fields are cleared last so that handlers can still read
  // them.
  Execute<IPointerUpHandler, &IPointerUpHandler::OnPointerUp>(pressed, e);
  SceneObject* up = GetEventHandler<IPointerClickHandler>(hit.gameObject.get());
  if (pressed && pressed == up && e.eligibleForClick) {
    ++e.clickCount;
    Execute<IPointerClickHandler, &IPointerClickHandler::OnPointerClick>(pressed, e);
  }
  if (e.dragging) Execute<IEndDragHandler, &IEndDragHandler::OnEndDrag>(e.pointerDrag.get(), e);
  e.eligibleForClick = false;
  e.pointerPress = nullptr;
  e.rawPointerPress = nullptr;
  e.dragging = false;
  e.pointerDrag = nullptr;
  p.pressed = false;
}

void EventSystem::PointerDown(Vector2 screen, int pointerId) {
  // References into a std::map survive insertions, so p stays valid even if a handler injects
  // another pointer.
  Pointer& p = pointers_[pointerId];
  p.data.pointerId = pointerId;
  p.data.position = screen;
  Press(p, Hit(screen));
}

void EventSystem::PointerMove(Vector2 screen, int pointerId) {
  Pointer& p = pointers_[pointerId];
  p.data.pointerId = pointerId;
  // Unlike a press, a move leaves the position to Move, which derives the delta from the old one.
  Move(p, screen, Hit(screen));
}

void EventSystem::PointerUp(Vector2 screen, int pointerId) {
  Pointer& p = pointers_[pointerId];
  if (!p.pressed) return;
  p.data.delta = screen - p.data.position;
  p.data.position = screen;
  Release(p, Hit(screen));
}

void EventSystem::PointerDownOn(SceneObject* target, Vector2 screen, Camera* camera, int pointerId) {
  Pointer& p = pointers_[pointerId];
  p.data.pointerId = pointerId;
  p.data.position = screen;
  RaycastResult hit;
  hit.gameObject = Ref<SceneObject>(target);
  hit.camera = Ref<Camera>(camera);
  hit.screenPosition = screen;
  Press(p, hit);
}

void EventSystem::PointerUpOn(SceneObject* target, Vector2 screen, int pointerId) {
  Pointer& p = pointers_[pointerId];
  if (!p.pressed) return;
  p.data.delta = screen - p.data.position;
  p.data.position = screen;
  RaycastResult hit;
  hit.gameObject = Ref<SceneObject>(target);
  // No camera is passed in for a release, so the one from the press is used.
  hit.camera = p.data.pressEventCamera;
  Release(p, hit);
}

void EventSystem::Update() {
  if (!processEngineInput) return;
  Input& in = Runtime::Get().input();
  const Vector3 m3 = in.mousePosition();
  const Vector2 m{m3.x, m3.y};
  // A press carries its own position, so no separate move is sent in that frame. The release is
  // tested apart from it, so a press and release within one frame still make a click, in that
  // order.
  if (in.GetMouseButtonDown(0)) PointerDown(m);
  else if (m.x != last_mouse_.x || m.y != last_mouse_.y) PointerMove(m);
  if (in.GetMouseButtonUp(0)) PointerUp(m);
  last_mouse_ = m;
}

}  // namespace engine::ui
