#pragma once
// The physics roulette: the ball circles the outer track, slows, is released at the jump marker,
// hops and is steered into the pocket the scripts chose before the roll. `rotateEndCall` is
// called once when the ball settles in the target pocket.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/meta/value.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "presentation/roulette/roulette_wheel.h"

namespace presentation {

enum class ZRouletteState : int32_t { StandBy = 0, Quick = 1, Slow = 2, Jump = 3, MoveToTarget = 4, Finish = 5 };

struct RotateDataItem {
  std::string memo;
  int32_t ballWaitingFrame = 30;
  float heightLimit = 0;
  float heightLimitJumpStepRatio = 0.7f;
  float eulerAngleOffset = 190;
  float bounciness = 0.7f;
  bool openWinZoneOut = false;
  float distanceCountLimit = 450;
};
struct RotateData {
  std::vector<std::shared_ptr<RotateDataItem>> AllDataList;
};

class ZRoulette : public engine::Behaviour,
                  public engine::physics::TriggerListener,
                  public engine::physics::CollisionListener {
 public:
  using LuaCallback = engine::lua::LuaCallback;

  engine::Ref<engine::physics::Rigidbody> body;
  engine::Ref<engine::physics::Collider> body_sp;
  engine::Ref<engine::SceneObject> rotateTable, zeroPoint, zeroPointParent, pos_start;
  engine::Vector3 velocity{0, 0, 0};
  bool desiredJump = false, desiredStepJump = false;
  ZRouletteState rouletteState = ZRouletteState::StandBy;
  float rotateTableSpeed = 50;
  float ballSpeed = 6;
  int32_t rotateDirection = 1;
  bool onGround = false;
  float distanceCountLimit = 450;
  int32_t ballWaitingFrame = 30;
  int32_t waitingFrame = 30;
  float heightLimit = 0.21f;
  float heightLimitJumpStepRatio = 0.2f;
  float eulerAngleOffset = 190;
  float bounciness = 0.7f;
  float distanceCount = 0;
  int32_t winNum = 23;
  int32_t stepJumpType = 0;
  bool openWinZoneOut = false;
  bool isCloseSound = false;
  bool OpenBtn = false;
  std::shared_ptr<RotateData> rotateData;
  int32_t rotateDataInedx = 0;
  bool canPlayWinZoneOutSound = true, canPlayWinZoneOutTargetSound = true;
  LuaCallback rotateEndCall;
  RouletteWheel wheel;
  // Picks the test panel's pocket; tests seed it.
  std::mt19937 random{std::random_device{}()};

  void StartQuickRotateBall(int32_t win_num, int32_t angle, int32_t roll_type, int32_t rotate_direction);
  void StartSlowRotateBall();
  void SetBallInTargetZone(int32_t win_num);
  void SetBallStop();
  void SetSound(bool sound) { isCloseSound = sound; }

  // The engine's trigger and contact reports, also the entry points for tests that inject them.
  void OnTriggerStay(engine::physics::Collider& other) override { TriggerStay(*other.sceneObject()); }
  void TriggerStay(engine::SceneObject& other);
  void Contact(const std::vector<engine::Vector3>& normalsTowardBall);
  void OnCollisionEnter(const engine::physics::Collision& c) override { GroundTest(c); }
  void OnCollisionStay(const engine::physics::Collision& c) override { GroundTest(c); }

  // The physics step; the fixed step runs it.
  void Step(float dt);

 protected:
  void Awake() override;
  void FixedUpdate() override;
  // The test panel, while OpenBtn is set.
  void OnGUI() override;

 private:
  void GroundTest(const engine::physics::Collision& collision);
  void ApplyPreset();
  void BigHop();
  void SmallHop();
  engine::Vector3 targetPointPosition() const;
};

}  // namespace presentation
