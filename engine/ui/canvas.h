#pragma once
// Canvases: the root of an interface tree (or a nested canvas with its own sorting), canvas
// groups (opacity and interaction for a branch) and the scaler that sizes a root canvas.

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  float planeDistance = 100;
  bool overrideSorting = false;
  int sortingOrder = 0;
  int sortingLayerID = 0;
  float scaleFactor = 1;

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The camera through which the canvas is seen; null for an overlay.
  Camera* eventCamera() const;
  // The order its graphics draw at: its own when root or overriding, else its parent canvas's.
  int effectiveSortingOrder() const;
  // A root overlay or camera canvas spans the screen, divided by the scale factor.
  void UpdateRootRect();

 protected:
  void Awake() override { UpdateRootRect(); }
  void Update() override { UpdateRootRect(); }
};

class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Alpha, interactable and ray-cast blocking of an object as its canvas groups make them.
struct GroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const Transform* t);

class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  Vector2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0;  // 0 width, 1 height
  float scaleFactor = 1;         // constant pixel size

  // The scale factor for a screen of w x h pixels.
  float ScaleFactorFor(int w, int h) const;
  void Apply();

 protected:
  void Start() override { Apply(); }
  void Update() override { Apply(); }
};

}  // namespace engine::ui
