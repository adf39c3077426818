#include "engine/ui/event_system.h"

#include <algorithm>
#include <functional>

#include "engine/core/runtime.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {
std::vector<BaseRaycaster*>& Raycasters() {
  static std::vector<BaseRaycaster*> list;
  return list;
}
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> list;
  return list;
}

void Walk(Transform* t, int& depth, const std::function<void(Transform*, int)>& fn) {
  if (!t->sceneObject()->activeSelf()) return;
  fn(t, depth++);
  for (Transform* c : t->children()) Walk(c, depth, fn);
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

void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) {
  Canvas* canvas = sceneObject()->GetComponent<Canvas>();
  if (!canvas) return;
  Camera* cam = eventCamera();
  const Vector3 view = cam ? cam->transform()->forward() : Vector3::forward();
  int depth = 0;
  Walk(transform(), depth, [&](Transform* t, int d) {
    Graphic* g = t->sceneObject()->GetComponent<Graphic>();
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) return;
    auto* rt = dynamic_cast<RectTransform*>(t);
    if (!rt) return;
    if (ignoreReversedGraphics && Vector3::Dot(view, t->forward()) <= 0) return;
    if (!RectTransformUtility::RectangleContainsScreenPoint(rt, e.position, cam)) return;
    if (!GroupStateOf(t).blocksRaycasts) return;
    RaycastResult r;
    r.gameObject = Ref<SceneObject>(t->sceneObject());
    r.camera = Ref<Camera>(cam);
    r.depth = d;
    Canvas* gc = g->canvas();
    r.sortingOrder = gc ? gc->effectiveSortingOrder() : 0;
    r.screenPosition = e.position;
    Vector3 world;
    if (RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, e.position, cam, &world)) r.worldPosition = world;
    if (cam) r.distance = Vector3::Dot(world - cam->transform()->position(), view);
    out.push_back(r);
  });
}

bool ExecuteOn(SceneObject* o, PointerEventData& e, bool (*call)(Component*, PointerEventData&)) {
  if (!o) return false;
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
  SceneObject* pressed = GetEventHandler<IPointerDownHandler>(target);
  if (pressed) Execute<IPointerDownHandler, &IPointerDownHandler::OnPointerDown>(pressed, e);
  else pressed = GetEventHandler<IPointerClickHandler>(target);
  e.pointerPress = Ref<SceneObject>(pressed);
  e.rawPointerPress = Ref<SceneObject>(target);
  if (Runtime* r = Runtime::Current()) e.clickTime = r->time().unscaledTime();
  e.pointerDrag = Ref<SceneObject>(GetEventHandler<IDragHandler>(target));
}

void EventSystem::Move(Pointer& p, Vector2 screen, const RaycastResult& hit) {
  PointerEventData& e = p.data;
  e.delta = screen - e.position;
  e.position = screen;
  e.pointerCurrentRaycast = hit;
  if (!p.pressed) return;
  SceneObject* drag = e.pointerDrag.get();
  if (!drag) return;
  if (!e.dragging) {
    const float limit = static_cast<float>(pixelDragThreshold);
    if (!e.useDragThreshold || (e.pressPosition - screen).sqrMagnitude() >= limit * limit) {
      Execute<IBeginDragHandler, &IBeginDragHandler::OnBeginDrag>(drag, e);
      e.dragging = true;
    }
  }
  if (!e.dragging) return;
  if (e.pointerPress.get() != drag) {
    Execute<IPointerUpHandler, &IPointerUpHandler::OnPointerUp>(e.pointerPress.get(), e);
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
  }
  if (e.delta.sqrMagnitude() > 0) Execute<IDragHandler, &IDragHandler::OnDrag>(e.pointerDrag.get(), e);
}

void EventSystem::Release(Pointer& p, const RaycastResult& hit) {
  PointerEventData& e = p.data;
  e.pointerCurrentRaycast = hit;
  SceneObject* pressed = e.pointerPress.get();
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
  Pointer& p = pointers_[pointerId];
  p.data.pointerId = pointerId;
  p.data.position = screen;
  Press(p, Hit(screen));
}

void EventSystem::PointerMove(Vector2 screen, int pointerId) {
  Pointer& p = pointers_[pointerId];
  p.data.pointerId = pointerId;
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
  hit.camera = p.data.pressEventCamera;
  Release(p, hit);
}

void EventSystem::Update() {
  if (!processEngineInput) return;
  Input& in = Runtime::Get().input();
  const Vector3 m3 = in.mousePosition();
  const Vector2 m{m3.x, m3.y};
  if (in.GetMouseButtonDown(0)) PointerDown(m);
  else if (m.x != last_mouse_.x || m.y != last_mouse_.y) PointerMove(m);
  if (in.GetMouseButtonUp(0)) PointerUp(m);
  last_mouse_ = m;
}

}  // namespace engine::ui
