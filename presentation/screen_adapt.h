#pragma once
// Adapting cameras, the interface scaler and the screen orientation to the real screen, against
// a 16:9 reference (1920 x 1080). Each reads the screen size once, at start.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

namespace presentation {

// Letterboxes or widens the camera for a reference ratio taken in whole numbers (1280/720 is 1).
class CameraModify : public engine::Behaviour {
 public:
  int screenRatioX = 1280;
  int screenRatioY = 720;

 protected:
  void Start() override;
};

// Scales the field of view by the screen height in 16:9 units over 640.
class CameraScale : public engine::Behaviour {
 public:
  // The factor for a w x h screen.
  static float Factor(int w, int h);

 protected:
  void Start() override;
};

// The scaler matches height on screens wider than 16:9 and width on narrower ones.
class CanvaAdapt : public engine::Behaviour {
 public:
  float screenHeight = 0;
  float screenWidth = 0;
  engine::Ref<engine::ui::CanvasScaler> sc;
  engine::Ref<engine::Camera> mainCamera;

 protected:
  void Awake() override;
  void Start() override;
};

// Shrinks every particle effect below it on screens narrower than 16:9 (to the ratio's share of
// the scale recorded when it was created), and restores that scale on wider screens.
class ParticleScale : public engine::Behaviour {
 public:
  struct ScaleData {
    engine::Ref<engine::SceneObject> obj;
    engine::Vector3 beginScale = engine::Vector3::one();
  };
  std::vector<ScaleData> records;

 protected:
  void Awake() override;
  void Start() override;
};

class ScreenCtrl : public engine::Behaviour {
 public:
  engine::ScreenOrientation Start_Ori = engine::ScreenOrientation::Portrait;
  engine::ScreenOrientation End_Ori = engine::ScreenOrientation::LandscapeLeft;

 protected:
  void Start() override;
  void OnDestroy() override;
};

// Portrait lock while an in-app web page is open (outside the scenes "lanch" and "Login").
class ScreenManager {
 public:
  void OnUrlOpen();
  void OnUrlClose();
  engine::ScreenOrientation temp = engine::ScreenOrientation::LandscapeLeft;
};

}  // namespace presentation
