#pragma once
// The pointer event system: ray casters find what lies under a pointer, and the event system
// turns presses, moves and releases into the handler calls of the objects hit (the nearest
// handler up the hierarchy), with a drag threshold and the click rule (press and release on the
// same object). Pointers come from the engine's injected mouse input each frame, or are injected
// here directly (acting at once), on a screen point or on a given object.

#include <map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class BaseRaycaster : public Behaviour {
 public:
  virtual void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) = 0;
  virtual Camera* eventCamera() const = 0;
  static const std::vector<BaseRaycaster*>& All();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Hits the graphics of its canvas under the pointer (ray-cast targets, not blocked by a canvas
// group), topmost first.
class GraphicRaycaster : public BaseRaycaster {
 public:
  bool ignoreReversedGraphics = true;
  void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) override;
  Camera* eventCamera() const override;
};

class EventSystem : public Behaviour {
 public:
  // The most recently enabled event system, or null.
  static EventSystem* current();

  int pixelDragThreshold = 10;
  // Reads the engine's mouse each frame (button 0).
  bool processEngineInput = true;

  // Every ray caster's hits, topmost first.
  void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const;

  // Injection, acting at once. A release ends the press of that pointer wherever it is.
  void PointerDown(Vector2 screen, int pointerId = -1);
  void PointerMove(Vector2 screen, int pointerId = -1);
  void PointerUp(Vector2 screen, int pointerId = -1);
  void Click(Vector2 screen, int pointerId = -1) {
    PointerDown(screen, pointerId);
    PointerUp(screen, pointerId);
  }
  // On a given object, without ray casts; `camera` is the press camera.
  void PointerDownOn(SceneObject* target, Vector2 screen, Camera* camera = nullptr, int pointerId = -1);
  void PointerUpOn(SceneObject* target, Vector2 screen, int pointerId = -1);
  void ClickOn(SceneObject* target, Vector2 screen, Camera* camera = nullptr) {
    PointerDownOn(target, screen, camera);
    PointerUpOn(target, screen);
  }
  // The state of a pointer, or null.
  const PointerEventData* pointer(int pointerId) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Pointer {
    PointerEventData data;
    bool pressed = false;
  };
  RaycastResult Hit(Vector2 screen) const;
  void Press(Pointer& p, const RaycastResult& hit);
  void Move(Pointer& p, Vector2 screen, const RaycastResult& hit);
  void Release(Pointer& p, const RaycastResult& hit);
  std::map<int, Pointer> pointers_;
  Vector2 last_mouse_;
};

// The object at or above `o` with an active and enabled component implementing H, or null.
template <class H>
SceneObject* GetEventHandler(SceneObject* o) {
  for (Transform* t = o ? o->transform() : nullptr; t; t = t->parent())
    for (Component* c : t->sceneObject()->GetAllComponents())
      if (dynamic_cast<H*>(c) && c->isActiveAndEnabled()) return t->sceneObject();
  return nullptr;
}

// Calls every active and enabled H on `o` (each under a guard); true when there was one.
bool ExecuteOn(SceneObject* o, PointerEventData& e, bool (*call)(Component*, PointerEventData&));

template <class H, void (H::*Fn)(PointerEventData&)>
bool Execute(SceneObject* o, PointerEventData& e) {
  return ExecuteOn(o, e, [](Component* c, PointerEventData& d) {
    H* h = dynamic_cast<H*>(c);
    if (!h) return false;
    (h->*Fn)(d);
    return true;
  });
}

}  // namespace engine::ui
