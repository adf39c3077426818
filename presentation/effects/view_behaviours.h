#pragma once
// Components that turn objects towards a target or the camera, sound a clip after a wait,
// reload the preview scene, and orbit a camera around a target with the pointer.

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/behaviour.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "engine/res/assets.h"

namespace presentation {

// Faces `target` (the main camera when none) every frame; with `lockY` it turns about the
// vertical axis only.
class LookAt : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> target;
  bool lockY = false;

 protected:
  void Update() override;
};

// Faces the camera (the main camera when none is set) once at the start, or every frame.
class LookAtCamera : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera> lookAtCamera;
  bool lookOnlyOnAwake = false;

  // Turns the object's forward towards the camera; subclasses may turn otherwise.
  virtual void TurnToCamera();

 protected:
  void Start() override;
  void Update() override;
};

// Plays `sound01` on the object's audio source at the start or `waitTime` seconds after it,
// then again every `loopWaitTime` seconds with `loopCheck`; without it the component removes
// itself after the one play.
class SoundPlayTime : public engine::Behaviour {
 public:
  bool playOnAwake = false;
  bool loopCheck = false;
  float timer = 0;
  float waitTime = 1;
  float loopTime = 0;
  float loopWaitTime = 0;
  bool flag = false;
  engine::Ref<engine::res::AudioClip> sound01;
  engine::Ref<engine::AudioSource> audioSource;

 protected:
  void Start() override;
  void Update() override;

 private:
  void PlayOnce();
};

// Reloads the scene that was active at its start every `replayTimer` seconds (with
// `AutoReplay`), on a release of the space key, or on "Dovik"; holds the time scale at
// `playSpeed`.
class Replay : public engine::Behaviour {
 public:
  bool AutoReplay = true;
  float replayTimer = 1.5f;
  float playSpeed = 1;
  float myTime = 0;
  std::string myScene;

  void Dovik();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Start() override;
  void Update() override;
};

// A camera that orbits `target`: the primary button turns it, Alt+Control+middle button or the
// wheel zooms, and after `autoRotate` seconds without input it turns by itself.
class SmoothCameraOrbit : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> target;
  engine::Vector3 targetOffset;
  float distance = 5;
  float maxDistance = 20;
  float minDistance = 0.6f;
  float xSpeed = 200;
  float ySpeed = 200;
  int yMinLimit = -80;
  int yMaxLimit = 80;
  int zoomRate = 40;
  float zoomDampening = 5;
  float autoRotate = 1;
  float autoRotateSpeed = 0.1f;
  float xDeg = 0, yDeg = 0;
  float currentDistance = 0, desiredDistance = 0;
  engine::Quaternion currentRotation = engine::Quaternion::identity();
  engine::Quaternion desiredRotation = engine::Quaternion::identity();
  engine::Quaternion rotation = engine::Quaternion::identity();
  engine::Vector3 position;
  float idleTimer = 0, idleSmooth = 0;

  static float ClampAngle(float angle, float min, float max);

 protected:
  void Start() override { Init(); }
  void OnEnable() override { Init(); }
  void LateUpdate() override;

 private:
  void Init();
};

}  // namespace presentation
