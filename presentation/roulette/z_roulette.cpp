/*
 * Moves the ball and the table by hand on each fixed step and lets trigger reports switch the
 * phases. A roll starts in Quick, and StartSlowRotateBall makes it Slow, where distance from the
 * marker accumulates. Once that passes the limit, touching the marker releases the ball, and
 * pocket triggers then steer it until Finish, where the scripts are called. Trigger and contact
 * reports mostly leave a state, flag or step type behind, and the next Step turns these into
 * velocity. Awake must have built the pockets before a roll starts.
 */
#include "presentation/roulette/z_roulette.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/immediate_gui.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"

namespace presentation {

using engine::SceneObject;
using engine::Vector3;
using S = ZRouletteState;

void ZRoulette::Awake() {
  body = GetComponent<engine::physics::Rigidbody>();
  body_sp = GetComponent<engine::physics::Collider>();
  engine::Transform* parent = transform()->parent();
  rotateTable = FindUnder(parent, "RotateTable");
  pos_start = FindUnder(parent, "pos_start");
  if (!rotateTable || !pos_start) {
    engine::Log::Error("ZRoulette: the wheel scene lacks \"RotateTable\" or \"pos_start\"");
    // Leaving here skips the wheel's set-up, so there are no pockets and a later Pocket call
    // throws.
    return;
  }
  zeroPointParent = FindUnder(rotateTable->transform(), "zero_point_parent");
  zeroPoint = FindUnder(rotateTable->transform(), "zero_point_parent/zero_point");
  wheel.SetUp(FindUnder(rotateTable->transform(), "win_zone_triggers/num_example"));
}

void ZRoulette::FixedUpdate() { Step(engine::Runtime::Get().time().fixedDeltaTime()); }

// A missing list or a bad index throws, whereas an empty entry is only logged and the previous
// tuning stays in force.
void ZRoulette::ApplyPreset() {
  if (!rotateData) throw std::runtime_error("ZRoulette: no rotateData");
  auto& list = rotateData->AllDataList;
  if (rotateDataInedx < 0 || size_t(rotateDataInedx) >= list.size())
    throw std::out_of_range("ZRoulette: no preset at index " + std::to_string(rotateDataInedx));
  const auto& item = list[size_t(rotateDataInedx)];
  if (!item) {
    engine::Log::Error("数据不存在");
    return;
  }
  ballWaitingFrame = item->ballWaitingFrame;
  heightLimit = item->heightLimit;
  heightLimitJumpStepRatio = item->heightLimitJumpStepRatio;
  bounciness = item->bounciness;
  eulerAngleOffset = item->eulerAngleOffset;
  openWinZoneOut = item->openWinZoneOut;
  distanceCountLimit = item->distanceCountLimit;
}

void ZRoulette::OnGUI() {
  if (!OpenBtn) return;
  engine::ImmediateGui& gui = engine::Runtime::Get().gui();
  if (gui.Button("开始转动")) StartQuickRotateBall(winNum, 180, rotateDataInedx, rotateDirection);
  if (gui.Button("停止转动")) StartSlowRotateBall();
  if (gui.Button("改变转向")) rotateDirection = -rotateDirection;
  // Saves the current tuning as a new last entry. It takes effect in a roll only when
  // rotateDataInedx is its index.
  if (gui.Button("增加数据")) {
    auto item = std::make_shared<RotateDataItem>();
    item->ballWaitingFrame = ballWaitingFrame;
    item->heightLimit = heightLimit;
    item->heightLimitJumpStepRatio = heightLimitJumpStepRatio;
    item->eulerAngleOffset = eulerAngleOffset;
    item->bounciness = bounciness;
    item->openWinZoneOut = openWinZoneOut;
    item->distanceCountLimit = distanceCountLimit;
    // Tuning without a preset asset starts a list of its own rather than being lost.
    if (!rotateData) rotateData = std::make_shared<RotateData>();
    rotateData->AllDataList.push_back(std::move(item));
  }
  if (gui.Button("设置旋转")) ApplyPreset();
  if (gui.Button("放置小球")) SetBallInTargetZone(std::uniform_int_distribution<int32_t>(0, 35)(random));
}

void ZRoulette::StartQuickRotateBall(int32_t win_num, int32_t angle, int32_t roll_type, int32_t rotate_direction) {
  wheel.isCloseSound = isCloseSound;
  engine::Log::Error("方向:" + std::to_string(rotate_direction));
  if (rotateTable) rotateTable->transform()->set_eulerAngles({0, float(angle), 0});
  rotateDataInedx = roll_type;
  // Must follow the index assignment and precede the uses of ballWaitingFrame, eulerAngleOffset
  // and bounciness below. If it throws, the state has not yet become Quick, though the table angle
  // and index have already changed.
  ApplyPreset();
  rotateDirection = rotate_direction;
  canPlayWinZoneOutSound = canPlayWinZoneOutTargetSound = true;
  waitingFrame = ballWaitingFrame;
  winNum = win_num;
  // distanceCount is kept: only a release at the marker starts it again.
  SceneObject& target = wheel.Pocket(win_num);
  // Sets the release marker at a fixed angle from the winning pocket; it turns with the table, so
  // the offset holds during the roll. A pocket at local angle 9.73 with offset 190 puts the
  // marker's parent at 199.73.
  if (zeroPointParent)
    zeroPointParent->transform()->set_localEulerAngles(
        {0, target.transform()->localEulerAngles().y + eulerAngleOffset, 0});
  if (body) body->useGravity = false;
  if (body_sp) body_sp->material.bounciness = bounciness;
  if (pos_start) transform()->set_localPosition(pos_start->transform()->localPosition());
  rouletteState = S::Quick;
  wheel.SetWinZone(winNum, rotateDirection);
  wheel.SetLoop("02_loop_", 1);
}

// From here Step begins to add to distanceCount, which the marker test in TriggerStay needs.
// Gravity stays off because the ball is still carried round by rotation.
void ZRoulette::StartSlowRotateBall() {
  if (body) body->useGravity = false;
  rouletteState = S::Slow;
  wheel.SetLoopPitch(0.5f);
}

void ZRoulette::SetBallInTargetZone(int32_t win_num) {
  engine::Transform* floor = wheel.Pocket(win_num).transform()->GetChild(0);
  Vector3 p = floor ? floor->position() : wheel.Pocket(win_num).transform()->position();
  // Only x and z come from the pocket; the height is a fixed world value, so it does not follow
  // the wheel if that is moved up or down.
  transform()->set_position({p.x, 1003.418f, p.z});
}

void ZRoulette::SetBallStop() {
  // A finished roll keeps its Finish state, so Step goes on holding the ball still.
  if (rouletteState != S::Finish) rouletteState = S::StandBy;
  desiredJump = desiredStepJump = false;
  wheel.StopAll();
}

void ZRoulette::Step(float dt) {
  wheel.isCloseSound = isCloseSound;
  // Both speeds are rewritten on each step, so values set from outside do not last. Finish keeps
  // the ones from the phase before.
  switch (rouletteState) {
    case S::StandBy: rotateTableSpeed = 50, ballSpeed = 0; break;
    case S::Quick: rotateTableSpeed = 150, ballSpeed = 6; break;
    case S::Slow:
    case S::Jump: rotateTableSpeed = 50, ballSpeed = 3; break;
    case S::MoveToTarget: rotateTableSpeed = 50, ballSpeed = 1; break;
    case S::Finish: break;
  }
  engine::Transform* t = transform();
  Vector3 tablePos = rotateTable ? rotateTable->transform()->position() : Vector3::zero();
  if (rotateTable) rotateTable->transform()->Rotate({0, rotateTableSpeed * dt * float(rotateDirection), 0});
  velocity = body ? body->velocity() : Vector3::zero();
  Vector3 p = t->position();
  // The ball is held at or below the start point's height, which also caps its hops.
  float h = pos_start ? std::min(p.y, pos_start->transform()->position().y) : p.y;
  t->set_position({p.x, h, p.z});
  Vector3 pivot{tablePos.x, h, tablePos.z};
  Vector3 axis = Vector3::up() * float(rotateDirection) * -1.0f;
  // The axis is reversed, so the ball runs against the table. ballSpeed is an angle per step and
  // is not scaled by dt, unlike the table's speed: with a step of 0.02, Quick turns the table by 3
  // and the ball by 6.
  if (rouletteState == S::Quick || rouletteState == S::Slow || rouletteState == S::Jump)
    t->RotateAround(pivot, axis, ballSpeed);
  // Sums squared distances, so the total depends on the number of steps as well as on the
  // distance. At a steady distance of 3 each step adds 9, and a limit of 450 is passed on step 51.
  if (rouletteState == S::Slow && zeroPoint)
    distanceCount += (t->position() - zeroPoint->transform()->position()).sqrMagnitude();
  if (rouletteState == S::MoveToTarget) {
    Vector3 to = targetPointPosition() - t->position();
    // Type 0 uses the remaining gap as velocity, so the ball slows as it nears the target. Type 1
    // keeps it circling. Type 2 heads for the target at speed 2, part of which is lost to height
    // because y is dropped after normalizing.
    switch (stepJumpType) {
      case 0: velocity.x = to.x, velocity.z = to.z; break;
      case 1:
        t->RotateAround(pivot, axis, ballSpeed);
        velocity.x = velocity.z = 0;
        break;
      case 2: {
        Vector3 u = to.normalized() * 2.0f;
        velocity.x = u.x, velocity.z = u.z;
        break;
      }
      default: velocity.x = velocity.z = 0; break;
    }
  } else if (rouletteState == S::Jump) {
    // With ballWaitingFrame 30 the hop comes on the thirtieth step in Jump; 0 and 1 both give the
    // first step. Moving to StandBy ends the countdown, and the flag is used further down in this
    // same step.
    if (--waitingFrame < 1) {
      waitingFrame = ballWaitingFrame;
      rouletteState = S::StandBy;
      desiredJump = true;
    }
  }
  if (desiredJump) {
    desiredJump = false;
    BigHop();
  }
  if (desiredStepJump) {
    desiredStepJump = false;
    SmallHop();
  }
  // Steering and hops changed only the local copy, so it is written back once, after both.
  if (body) body->set_velocity(rouletteState == S::Finish ? Vector3::zero() : velocity);
  // Contact reports have to set this again before the next step, otherwise a hop request is
  // dropped.
  onGround = false;
  wheel.AdvanceLoop(dt);
}

Vector3 ZRoulette::targetPointPosition() const {
  // Without a target the ball's own position is returned, which makes the steering vector zero.
  return wheel.targetPoint ? wheel.targetPoint->transform()->position() : transform()->position();
}

void ZRoulette::BigHop() {
  if (!onGround) return;
  engine::Log::Error("Jump");
  float g = engine::physics::PhysicsWorld::Get().gravity().y;
  // The launch speed that rises by heightLimit under gravity: 0.21 with gravity -9.81 gives about
  // 2.03. Gravity must point down and heightLimit must not be negative for the root to be real.
  float v = std::sqrt(g * -2.0f * heightLimit);
  engine::Log::Info("小球跳动，速度：" + std::to_string(v));
  velocity.y += v;
  wheel.PlayOneShot("04_dot_par_05.mp3");
}

void ZRoulette::SmallHop() {
  if (!onGround) return;
  engine::Log::Error("JumpStep");
  float g = engine::physics::PhysicsWorld::Get().gravity().y;
  float v = std::sqrt(g * -2.0f * heightLimit * heightLimitJumpStepRatio);
  // A zero height means no small hop, so the clip is not played either.
  if (v == 0) return;
  // Tops up a rising ball instead of stacking hops: with v at 0.9, a ball already rising at 0.5
  // gains 0.4, and one rising faster gains nothing.
  if (velocity.y > 0) v = std::max(v - velocity.y, 0.0f);
  engine::Log::Info("小球进行小跳，速度：" + std::to_string(v));
  velocity.y += v;
  wheel.PlayOneShot("04_dot_par_01.mp3");
}

// A contact counts as ground when its normal stands within about 25 degrees of up.
static bool IsGround(Vector3 normalTowardBall) { return normalTowardBall.y >= 0.9f; }

void ZRoulette::Contact(const std::vector<Vector3>& normalsTowardBall) {
  // Contacts are combined with or, so a wall touched at the same time cannot cancel the ground.
  for (const Vector3& n : normalsTowardBall) onGround = onGround || IsGround(n);
}

void ZRoulette::GroundTest(const engine::physics::Collision& collision) {
  for (const engine::physics::ContactPoint& p : collision.contacts) onGround = onGround || IsGround(p.normal);
}

void ZRoulette::TriggerStay(SceneObject& other) {
  wheel.isCloseSound = isCloseSound;
  const std::string name = other.name();
  // distanceCount grows only in Slow, so passing the marker during the quick laps does not build
  // towards a release. The comparison is strict, and the reset keeps repeated stay reports from
  // releasing again.
  if (name == "zero_point" && distanceCount > distanceCountLimit) {
    distanceCount = 0;
    if (heightLimit != 0) {
      rouletteState = S::Jump;
      if (body) body->useGravity = true;
    } else if (heightLimitJumpStepRatio == 0) {
      if (body) body->useGravity = true;
    }
  }
  // In this mode the outer triggers guide the ball: other pockets keep it circling, and the one
  // SetWinZone named target_out pulls it in. Stay reports repeat, so the two flags let each sound
  // start once per roll.
  if (openWinZoneOut && other.CompareTag("WinZoneOut") && rouletteState != S::Finish) {
    rouletteState = S::MoveToTarget;
    if (name != "target_out") {
      stepJumpType = 1;
      if (canPlayWinZoneOutSound) {
        canPlayWinZoneOutSound = false;
        wheel.SetLoop("03_loop_vnutri_", 1);
      }
    } else {
      engine::Log::Info("WinZoneOut: 到达目标点外框了");
      stepJumpType = 2;
      if (canPlayWinZoneOutTargetSound) {
        canPlayWinZoneOutTargetSound = false;
        wheel.PlayOneShot("04_dot_par_01.mp3");
      }
    }
  }
  if (other.CompareTag("WinZone") && rouletteState != S::Finish) {
    // Without the outer triggers, a wrong pocket requests a small hop and steers towards the
    // target; the roll goes on.
    if (name != "target" && !openWinZoneOut) {
      engine::Log::Error("other.name :" + name);
      rouletteState = S::MoveToTarget;
      desiredStepJump = true;
      engine::Log::Info("WinZone: 需要继续滚动");
      stepJumpType = 0;
      return;
    }
    engine::Log::Error("WinZone : 到达目标点了");
    engine::Log::Error("name:" + name);
    // Reached only with openWinZoneOut set: the ball has touched another pocket's inner trigger
    // and is placed in the winning one.
    if (name != "target") {
      engine::Log::Error("强制位移1！");
      SetBallInTargetZone(winNum);
    }
    desiredStepJump = false;
    // Set before the callback, so further reports cannot call it twice and a script that starts a
    // new roll inside it keeps its Quick state.
    rouletteState = S::Finish;
    CallRotateEnd(rotateEndCall, "ZRoulette");
  }
}

}  // namespace presentation
