#pragma once
// What the event system hands to pointer handlers, and the handler interfaces a component
// implements to receive pointer events on its object.

#include "engine/core/scene_object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {
class Camera;
class SceneObject;
}

namespace engine::ui {

struct RaycastResult {
  Ref<SceneObject> gameObject;
  Ref<Camera> camera;  // the ray caster's event camera; null for an overlay canvas
  float distance = 0;
  int sortingOrder = 0;
  int depth = 0;  // later in the hierarchy draws on top
  Vector3 worldPosition;
  Vector2 screenPosition;
  bool isValid() const { return gameObject.alive(); }
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

// Whether a handler has taken the event.
struct AbstractEventData {
  bool used = false;
  void Use() { used = true; }
  void Reset() { used = false; }
};

struct BaseEventData : AbstractEventData {};

struct PointerEventData : BaseEventData {
  int pointerId = -1;
  InputButton button = InputButton::Left;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  float clickTime = 0;
  Ref<SceneObject> pointerEnter;
  Ref<SceneObject> pointerPress;     // the object that took the press (its click handler)
  Ref<SceneObject> rawPointerPress;  // the object under the pointer at the press
  Ref<SceneObject> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  // The camera through which the press was seen (null for an overlay canvas).
  Ref<Camera> pressEventCamera;
  Ref<Camera> enterEventCamera;
};

struct IPointerClickHandler {
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

}  // namespace engine::ui
