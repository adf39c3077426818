/*
 * Turns objects towards a point, repeats a sound, reloads a scene and swings a camera round a
 * target, each from its own per-frame update. The look-at components fall back to the main camera
 * when nothing is assigned. The orbit camera takes its starting angles and distance in Init, which
 * runs from both Start and OnEnable; LateUpdate then changes the desired values from input, moves
 * the current ones a fraction towards them and places the camera from the result.
 */
#include "presentation/effects/view_behaviours.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/math/mathf.h"

namespace presentation {

using engine::Quaternion;
using engine::Runtime;
using engine::Vector3;

namespace {
float Dt() { return Runtime::Get().time().deltaTime(); }

// The unsigned angle in degrees between two directions (0 when either is zero).
float AngleBetween(Vector3 a, Vector3 b) {
  const float m = a.magnitude() * b.magnitude();
  if (m < 1e-12f) return 0;
  // Rounding can push the quotient slightly past 1, where acos gives NaN, so it is clamped first.
  return std::acos(engine::Mathf::Clamp(Vector3::Dot(a, b) / m, -1.0f, 1.0f)) * engine::Mathf::Rad2Deg;
}
}  // namespace

void LookAt::Update() {
  // The camera found here is kept until it is destroyed. With no main camera the object keeps its
  // turn and the next Update looks again.
  if (!target) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    target = engine::Ref<engine::Transform>(cam->transform());
  }
  engine::Transform* t = transform();
  if (!lockY) {
    t->LookAt(target->position());
    return;
  }
  Vector3 d = target->position() - t->position();
  d.y = 0;
  // A target straight above or below gives no direction: keep the current turn.
  if (d.magnitude() < 1e-6f) return;
  t->set_rotation(Quaternion::LookRotation(d));
}

void LookAtCamera::TurnToCamera() {
  if (lookAtCamera) transform()->LookAt(lookAtCamera->transform()->position());
}

void LookAtCamera::Start() {
  if (!lookAtCamera) lookAtCamera = engine::Ref<engine::Camera>(engine::Camera::main());
  if (lookOnlyOnAwake) TurnToCamera();
}

void LookAtCamera::Update() {
  if (!lookOnlyOnAwake) TurnToCamera();
}

void SoundPlayTime::PlayOnce() {
  if (audioSource) {
    audioSource->clip = sound01;
    audioSource->Play();
  }
  if (!loopCheck) engine::Object::Destroy(this);
}

void SoundPlayTime::Start() {
  loopTime = loopWaitTime;
  audioSource = engine::Ref<engine::AudioSource>(sceneObject()->GetComponent<engine::AudioSource>());
  if (!playOnAwake) {
    // Without the loop wait, `waitTime` is the only delay before the first play in Update.
    loopTime = 0;
    return;
  }
  PlayOnce();
}

void SoundPlayTime::Update() {
  const float dt = Dt();
  loopTime -= dt;
  timer += dt;
  // `timer` is not reset after a play, so `waitTime` delays only the first one and `loopTime`
  // spaces the rest: when looping with a wait of 1 and a loop wait of 3, plays come at about 1, 4
  // and 7 seconds.
  if (timer >= waitTime && !flag && loopTime <= 0) {
    flag = false;
    loopTime = loopWaitTime;
    PlayOnce();
  }
}

void Replay::Start() {
  myTime = replayTimer;
  myScene = Runtime::Get().scenes().GetActiveScene()->name();
  engine::Log::Info("Replay!");
}

void Replay::Dovik() { Runtime::Get().scenes().LoadScene(myScene); }

bool Replay::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "Dovik") return false;
  Dovik();
  return true;
}

void Replay::Update() {
  Runtime& rt = Runtime::Get();
  myTime -= rt.time().deltaTime();
  if (myTime <= 0 && AutoReplay) {
    Dovik();
    // Left below zero, the countdown would ask for another load on each further Update.
    myTime = replayTimer;
  }
  rt.time().set_timeScale(playSpeed);
  if (rt.input().GetKeyUp(engine::KeyCode::Space)) Dovik();
}

// Folds away at most one full turn before clamping: 370 becomes 10 and passes limits of -80 to 80
// unchanged, where the clamp alone would give 80.
float SmoothCameraOrbit::ClampAngle(float angle, float min, float max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return engine::Mathf::Clamp(angle, min, max);
}

// Enabling the component again resets the zoom to `distance` and reads the angles afresh. Without
// a target it creates one `distance` ahead of the camera, so the view starts centred on what the
// camera already faces.
void SmoothCameraOrbit::Init() {
  engine::Transform* t = transform();
  if (!target) {
    auto* made = engine::SceneObject::Create("Cam Target");
    made->transform()->set_position(t->position() + t->forward() * distance);
    target = engine::Ref<engine::Transform>(made->transform());
  }
  currentDistance = desiredDistance = distance;
  position = t->position();
  rotation = currentRotation = desiredRotation = t->rotation();
  xDeg = AngleBetween(Vector3::right(), t->right());
  yDeg = AngleBetween(Vector3::up(), t->up());
  position = target->position() - (rotation * Vector3::forward() * currentDistance + targetOffset);
}

void SmoothCameraOrbit::LateUpdate() {
  const engine::Input& in = Runtime::Get().input();
  engine::Transform* t = transform();
  const float yMin = static_cast<float>(yMinLimit), yMax = static_cast<float>(yMaxLimit);
  if (in.GetMouseButton(2) && in.GetKey(engine::KeyCode::LeftAlt) && in.GetKey(engine::KeyCode::LeftControl)) {
    desiredDistance -= in.GetAxis("Mouse Y") * 0.02f * static_cast<float>(zoomRate) * 0.125f * std::fabs(desiredDistance);
  } else if (in.GetMouseButton(0)) {
    xDeg += in.GetAxis("Mouse X") * xSpeed * 0.02f;
    yDeg -= in.GetAxis("Mouse Y") * ySpeed * 0.02f;
    yDeg = ClampAngle(yDeg, yMin, yMax);
    desiredRotation = Quaternion::Euler(yDeg, xDeg, 0);
    currentRotation = t->rotation();
    // With the default damping of 5 the factor is 0.1, so each frame closes a tenth of the
    // remaining turn.
    rotation = Quaternion::Lerp(currentRotation, desiredRotation, 0.02f * zoomDampening);
    t->set_rotation(rotation);
    idleTimer = idleSmooth = 0;
  } else {
    // Adds a fixed 0.02 per frame, so an `autoRotate` of 1 is passed after some 50 frames; zero or
    // less turns the self-rotation off.
    idleTimer += 0.02f;
    if (idleTimer > autoRotate && autoRotate > 0) {
      // Grows by a small share of itself, so the turning starts almost unnoticeably (0.0001 on the
      // first frame) and builds up to full speed at 1.
      idleSmooth = engine::Mathf::Clamp01(idleSmooth + (idleSmooth + 0.02f) * 0.005f);
      xDeg += xSpeed * Dt() * idleSmooth * autoRotateSpeed;
    }
    yDeg = ClampAngle(yDeg, yMin, yMax);
    desiredRotation = Quaternion::Euler(yDeg, xDeg, 0);
    currentRotation = t->rotation();
    rotation = Quaternion::Lerp(currentRotation, desiredRotation, 0.02f * zoomDampening * 2);
    t->set_rotation(rotation);
  }
  // The step is proportional to the distance, which keeps zooming fine when close: a wheel value
  // of 0.1 at distance 5 with a rate of 40 takes off 0.4.
  desiredDistance -= in.GetAxis("Mouse ScrollWheel") * 0.02f * static_cast<float>(zoomRate) * std::fabs(desiredDistance);
  desiredDistance = engine::Mathf::Clamp(desiredDistance, minDistance, maxDistance);
  currentDistance = engine::Mathf::Lerp(currentDistance, desiredDistance, 0.02f * zoomDampening);
  // A target destroyed under the camera leaves it where it is.
  if (!target) return;
  position = target->position() - (rotation * Vector3::forward() * currentDistance + targetOffset);
  t->set_position(position);
}

}  // namespace presentation
