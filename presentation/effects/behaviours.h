#pragma once
// Components that effect templates and scenes carry to time, move and shake themselves without
// a script.

#include <random>

#include "engine/core/behaviour.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector3.h"

namespace presentation {

class Transformer : public engine::Behaviour {
 public:
  enum class transType { Plain = 0, sinTransform = 1, randomTransform = 2 };
  float delay = 0;
  float life = 0;
  transType transformType = transType::Plain;
  engine::Vector3 moveSpeed, rotateSpeed, scaleSpeed, sinRange;
  float sinFrequency = 5;
  engine::Vector3 randomRange;
  float randomFrequency = 1;
  engine::Transform* myTransform = nullptr;
  float tempTimer = 0;

  void DovikCreate();
  void DovikDelete();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  std::mt19937 rng_{std::random_device{}()};
};

// Shakes the main camera along a curve; only the most recently enabled instance shakes.
class CameraShake : public engine::Behaviour {
 public:
  engine::AnimationCurve ShakeCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  float duration = 0.9f;
  float frequency = 30;
  float strength = 1;
  bool isPlaying = false;
  bool canUpdate = false;
  float distanceDamper = 0;  // of the running shake

  void PlayShake();

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  engine::RoutineStep Shake();
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace presentation
