/*
 * Moves a roulette ball to a winning number that is known before the roll starts.
 * StartQuickRotateBall loads a stored path and resets the counters; Step then orbits the ball in
 * the Quick state, replays the path point by point in Velocity, and leaves the ball to physics in
 * Finish. Trigger contacts count the laps, switch the sounds and, in TriggerStay, move a ball that
 * ended elsewhere into the winning pocket before the end is reported once. Awake has to run first,
 * as it finds the scene objects by name.
 */
#include "presentation/roulette/ball_move.h"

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

// Only RotateTable and pos_start are required: without them the wheel is never set up and its
// pockets stay unknown. The other objects may be missing and are tested where they are used.
void BallMove::Awake() {
  body = GetComponent<engine::physics::Rigidbody>();
  body_sp = GetComponent<engine::physics::Collider>();
  engine::Transform* parent = transform()->parent();
  rotateTable = FindUnder(parent, "RotateTable");
  pos_start = FindUnder(parent, "pos_start");
  high_point = FindUnder(parent, "high_point");
  cententPoint = FindUnder(parent, "cententPoint");
  roulette_ball1 = FindUnder(parent, "roulette_ball1");
  if (!rotateTable || !pos_start) {
    engine::Log::Error("BallMove: the wheel scene lacks \"RotateTable\" or \"pos_start\"");
    return;
  }
  wheel.SetUp(FindUnder(rotateTable->transform(), "win_zone_triggers/num_example"));
  for (auto& [n, p] : wheel.winNumsPoint) {
    p->SetActive(true);
    if (SceneObject* gp = FindUnder(p->transform(), "gp")) gp->SetActive(false);
  }
}

// Never returns less than 1, because callers divide by it. With a physics step of 0.02 s and no
// target rate the result is 50; rounding matters, since a plain cast could turn 49.999 into 49.
int32_t BallMove::FrameRate() {
  engine::Runtime* rt = engine::Runtime::Current();
  if (rt && rt->targetFrameRate() > 0) return rt->targetFrameRate();
  // No frame rate to divide by: count in physics steps instead.
  float dt = rt ? rt->time().fixedDeltaTime() : 0.02f;
  auto steps = static_cast<int32_t>(std::lround(1.0f / dt));
  engine::Log::Warning("BallMove: no target frame rate; counting " + std::to_string(steps) + " steps per second");
  return std::max(steps, 1);
}

// Whole seconds, rounded down. One lap counts as 60 steps because the orbit advances 6 degrees a
// step. With 6 laps, no extra orbit, 300 path points and 50 steps a second, that is 660 / 50 = 13.
int32_t BallMove::GetLineSecond() const {
  return (goFrames + rotateCount * 60 + static_cast<int32_t>(bt.size())) / FrameRate();
}

// Chooses the path to replay. winNum, and for types other than 3 also rotateDirection, must be set
// beforehand; type 3 takes its direction from the record. The roll's parameters are already stored
// when a check throws, but bt is still the previous path.
void BallMove::InitRotate(int32_t roll_type, int32_t rotate_data_index, int32_t rotate_count) {
  lineNum = roll_type;
  rotateCount = rotate_count;
  rotateDataInedx = rotate_data_index;
  index = 0;
  if (roll_type == 3) {
    if (!recordRotateData) throw std::runtime_error("BallMove: no recordRotateData");
    auto& list = recordRotateData->AllDataList;
    if (rotate_data_index < 0 || size_t(rotate_data_index) >= list.size() || !list[size_t(rotate_data_index)])
      throw std::out_of_range("BallMove: no recorded roll at index " + std::to_string(rotate_data_index));
    const RecordRotateDataItem& rec = *list[size_t(rotate_data_index)];
    // Both positions are checked before the record is copied, as a negative one means the number
    // has no pocket.
    int pw = WheelPosition(winNum), pe = WheelPosition(rec.endNumber);
    if (pw < 0) throw std::out_of_range("no pocket numbered " + std::to_string(winNum));
    if (pe < 0) throw std::out_of_range("BallMove: the recorded roll ends in no pocket");
    bt = rec.pos;
    goFrames = rec.frames;
    rotateDirection = rec.rotateDirection;
    // Turns the table so that the winning pocket lies where the record's final pocket was: with pe
    // 10 and pw 7 the table gets three extra pocket angles. Above 6 laps a correction follows; 8
    // laps in direction 1 add 2 * -60 = -120 degrees.
    float a = rec.angle + float(pe - pw) * kPocketAngle;
    if (rotateCount > 6) a += float(rotateCount - 6) * -60.0f * float(rotateDirection);
    if (rotateTable) rotateTable->transform()->set_eulerAngles({0, a, 0});
    return;
  }
  // Only a recorded roll has an extra orbit; a previous roll's must not end this one.
  goFrames = 0;
  if (!rotateData) throw std::runtime_error("BallMove: no rotateData");
  int entry = 0;
  // Type 2 uses entries 1 to 4 and falls back to 1; the other types that get here use entry 0.
  if (roll_type == 2) entry = pointOfBall >= 1 && pointOfBall <= 4 ? pointOfBall : 1;
  auto& list = rotateData->AllDataList;
  if (size_t(entry) >= list.size() || !list[size_t(entry)])
    throw std::out_of_range("BallMove: no trajectory at index " + std::to_string(entry));
  bt = rotateDirection == 1 ? list[size_t(entry)]->pos1 : list[size_t(entry)]->pos2;
}

// Picks the marker where a type 2 roll leaves its orbit. Rows follow pointOfBall and columns the
// direction: point 3 with direction -1 gives 5, so "lineTwo5". Row 0 repeats row 1 to match the
// fallback in InitRotate.
void BallMove::SetPointOfBall() {
  if (lineNum != 2) return;
  static constexpr int kPoint[5][2] = {{2, 1}, {2, 1}, {4, 3}, {6, 5}, {8, 7}};
  int p = pointOfBall >= 1 && pointOfBall <= 4 ? pointOfBall : 0;
  int n = kPoint[p][rotateDirection == 1 ? 0 : 1];
  LineTwoPoint = FindUnder(transform()->parent(), "lineTwoPoint/lineTwo" + std::to_string(n));
}

// Lights the "gp" child of one pocket and switches off the rest. A number no pocket has, like the
// -1 passed at the start of a roll, leaves them all dark.
void BallMove::ShowHighlight(int32_t number) {
  for (auto& [n, p] : wheel.winNumsPoint)
    if (SceneObject* gp = p ? FindUnder(p->transform(), "gp") : nullptr) gp->SetActive(n == number);
}

// use_time is the number of seconds the roll has already run, for joining it midway; 0 starts from
// the beginning. winNum is set before InitRotate, which needs it, and SetWinZone comes after,
// because a recorded roll may change rotateDirection.
RouletteState BallMove::StartQuickRotateBall(int32_t win_num, int32_t roll_type, int32_t rotate_data_index,
                                             int32_t rotate_count, int32_t use_time) {
  wheel.isCloseSound = isCloseSound;
  ShowHighlight(-1);
  moveFrames = 0;
  GetFrames = false;
  winNum = win_num;
  InitRotate(roll_type, rotate_data_index, rotate_count);
  isCanCallLua = true;
  rCount = 0;
  wheel.SetWinZone(winNum, rotateDirection);

  if (use_time != 0) {
    // With 4 laps (240 steps) and 50 steps a second, 3 seconds give 150 steps: two whole laps are
    // credited and the table turns 360 degrees. 6 seconds give 300 steps, so the replay starts at
    // point 60.
    int32_t f = use_time * FrameRate();
    int32_t laps = rotate_count * 60;
    engine::Transform* table = rotateTable ? rotateTable->transform() : nullptr;
    float y = table ? table->eulerAngles().y : 0;
    if (f < laps) {
      rCount = f / 60;
      if (table) table->set_eulerAngles({0, y + float(f / 60) * 180.0f, 0});
    } else if (f > laps) {
      // Past the laps, the method returns before the reset below, which would put the ball back at
      // the start in the Quick state. If the path has 300 points, step 301 goes straight to the
      // pocket, while step 300 lets the next Step enter Finish.
      int32_t e = f - laps;
      rouletteState = RouletteState::Velocity;
      if (body) body->useGravity = true;
      if (size_t(e) > bt.size()) {
        SetBallInTargetZone(winNum);
      } else {
        index = e;
        if (table) table->set_eulerAngles({0, y + float(rotate_count) * 180.0f + float(e) * 2.0f, 0});
      }
      return rouletteState;
    } else {
      // Exactly at the end of the laps: GetFrames is set here because no further lap will be
      // counted to set it.
      rCount = rotate_count;
      GetFrames = true;
      if (table) table->set_eulerAngles({0, y + float(rotate_count) * 180.0f, 0});
    }
  }

  // The orbit moves the transform directly, so gravity and leftover speed must not act on the
  // ball.
  if (body) {
    body->useGravity = false;
    body->set_velocity(Vector3::zero());
  }
  if (body_sp) body_sp->material.bounciness = bounciness;
  if (pos_start) transform()->set_localPosition(pos_start->transform()->localPosition());
  transform()->set_eulerAngles(Vector3::zero());
  SetPointOfBall();
  canPlayWinZoneOutSound = canStopWinZoneOutSound = true;
  wheel.SetLoop("02_loop_", 1);
  rouletteState = RouletteState::Quick;
  return rouletteState;
}

// The number is checked first, so an unknown one throws before the ball or the state is touched. x
// and z come from the pocket's first child, or from the pocket itself if it has none; the height
// is fixed.
void BallMove::SetBallInTargetZone(int32_t win_num) {
  if (!wheel.winNumsPoint.count(win_num)) {
    engine::Log::Error(std::to_string(win_num));
    throw std::out_of_range("no pocket numbered " + std::to_string(win_num));
  }
  winNum = win_num;
  engine::Transform* floor = wheel.Pocket(win_num).transform()->GetChild(0);
  Vector3 p = floor ? floor->position() : wheel.Pocket(win_num).transform()->position();
  transform()->set_position({p.x, 1004.1f, p.z});
  rouletteState = RouletteState::StandBy;
  if (body) {
    body->useGravity = true;
    body->set_velocity(Vector3::zero());
  }
  ShowHighlight(win_num);
}

// Parks the ball in pocket 0. As SetBallInTargetZone does the rest, winNum becomes 0 and gravity
// ends up on again.
void BallMove::SetBallStop() {
  rouletteState = RouletteState::StandBy;
  if (body) {
    body->useGravity = false;
    body->set_velocity(Vector3::zero());
  }
  SetBallInTargetZone(0);
}

// index is left alone, so the replay begins at the point InitRotate chose.
void BallMove::StartReplay() {
  rouletteState = RouletteState::Velocity;
  if (body) body->useGravity = true;
  wheel.SetLoop("12_loop_", 1);
}

// Clears t1 first, so that it collects only the positions replayed in this roll.
void BallMove::TestRoll() {
  t1.clear();
  engine::Log::Error("lineNum :" + std::to_string(lineNum));
  engine::Log::Error("rotateDataInedx:" + std::to_string(rotateDataInedx));
  StartQuickRotateBall(winNum, lineNum, rotateDataInedx, rotateCount, 0);
}

bool BallMove::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  // The name must equal the string OnGUI gives to InvokeRepeating and CancelInvoke.
  if (method != "TestRoll") return false;
  TestRoll();
  return true;
}

void BallMove::PlaceAtStart() {
  if (pos_start) transform()->set_localPosition(pos_start->transform()->localPosition());
  if (body) body->useGravity = true;
}

// Test buttons, drawn only while textButton is set.
void BallMove::OnGUI() {
  if (!textButton) return;
  engine::ImmediateGui& gui = engine::Runtime::Get().gui();
  auto fromCentre = [this] {
    return transform()->position() - (cententPoint ? cententPoint->transform()->position() : Vector3::zero());
  };
  if (gui.Button("开始转动")) TestRoll();
  if (gui.Button("第二条线")) {
    // One schedule at a time: a second click starts it again rather than doubling the rolls.
    CancelInvoke("TestRoll");
    // The first roll comes after 2 seconds, then one every 18.
    InvokeRepeating("TestRoll", 2, 18);
  }
  if (gui.Button("改变转向")) rotateDirection = -rotateDirection;
  if (gui.Button("重置球位置")) {
    PlaceAtStart();
    rouletteState = RouletteState::StandBy;
    // The push: along the track, in the sense the ball orbits.
    if (body) {
      Vector3 radial = fromCentre();
      radial.y = 0;
      // Uses the same axis as the orbit in Step. With direction 1 and the ball at (1, 0, 0) from
      // the centre, the push points along +z.
      Vector3 along = Vector3::Cross(Vector3::up() * float(rotateDirection) * -1.0f, radial).normalized();
      body->set_velocity(along * kTestPushSpeed);
    }
  }
  if (gui.Button("放置小球")) {
    if (bt.empty() || !roulette_ball1) {
      engine::Log::Warning("BallMove: no trajectory or no \"roulette_ball1\" to place");
    } else {
      // Path points are stored 1000 below world height; Step adds the same offset.
      roulette_ball1->transform()->set_position({bt[0].x, bt[0].y + 1000.0f, bt[0].z});
    }
  }
  if (gui.Button("给力")) {
    PlaceAtStart();
    if (body)
      body->set_velocity(fromCentre() * 5.0f);
  }
  if (gui.Button("力")) {
    // The item gets its own copy of t1, so the next TestRoll can clear t1 without emptying it.
    // Appending keeps the indices of earlier records valid.
    auto item = std::make_shared<RecordRotateDataItem>();
    item->frames = goFrames;
    item->rotateDirection = rotateDirection;
    item->angle = 0;
    item->pos = t1;
    item->endStr = "winNum " + std::to_string(winNum);
    if (!recordRotateData) recordRotateData = std::make_shared<RecordRotateData>();
    recordRotateData->AllDataList.push_back(std::move(item));
  }
  if (gui.Button("增加一条线（两个方向）")) {
    auto line = std::make_shared<BallTrajectory>();
    line->lineType = lineNum;
    line->pointOfBall = pointOfBall;
    // Both directions receive the same points. InitRotate selects lines by their place in the
    // list, 0 to 4, so the order of adding matters.
    line->pos1 = line->pos2 = t1;
    if (!rotateData) rotateData = std::make_shared<NewRotateData>();
    rotateData->AllDataList.push_back(std::move(line));
  }
}

void BallMove::FixedUpdate() { Step(engine::Runtime::Get().time().fixedDeltaTime()); }

// Runs once per physics step. Lap, orbit and path counters all count these calls, not seconds.
void BallMove::Step(float dt) {
  wheel.isCloseSound = isCloseSound;
  switch (rouletteState) {
    case RouletteState::StandBy: rotateTableSpeed = 50, ballSpeed = 0; break;
    case RouletteState::Quick: rotateTableSpeed = 150, ballSpeed = 6; break;
    case RouletteState::Velocity: rotateTableSpeed = 100, ballSpeed = 3; break;
    case RouletteState::Finish: rotateTableSpeed = 50, ballSpeed = 3; break;
    case RouletteState::Jump: break;
  }
  if (rotateTable) rotateTable->transform()->Rotate({0, rotateTableSpeed * dt * float(rotateDirection), 0});
  // Saved before the ball is moved and written back at the end, except in Finish, where physics
  // owns the speed.
  Vector3 velocity = body ? body->velocity() : Vector3::zero();
  engine::Transform* t = transform();
  if (rouletteState != RouletteState::StandBy) {
    // Keeps a rolling ball from rising above a marker: pos_start for type 1, high_point for the
    // others. StandBy has no limit.
    SceneObject* ceiling = lineNum == 1 ? pos_start.get() : high_point.get();
    if (ceiling) {
      Vector3 p = t->position();
      t->set_position({p.x, std::min(p.y, ceiling->transform()->position().y), p.z});
    }
  }
  switch (rouletteState) {
    case RouletteState::Quick:
      // ballSpeed is applied per call, without dt, so a lap takes 60 steps at any step length,
      // whereas the table's turn is scaled by dt.
      if (cententPoint)
        t->RotateAround(cententPoint->transform()->position(), Vector3::up() * float(rotateDirection) * -1.0f,
                        ballSpeed);
      if (GetFrames) {
        // moveFrames is at least 1 here and goFrames is 0 for types 1 and 2, so the equality never
        // holds for them; they leave the orbit in TriggerEnter instead.
        ++moveFrames;
        // A record with no extra orbit replays right after the laps.
        if (lineNum == 3 ? moveFrames >= goFrames : moveFrames == goFrames) StartReplay();
      }
      break;
    case RouletteState::Velocity:
      if (size_t(index) < bt.size()) {
        Vector3 p = bt[size_t(index)];
        t->set_position({p.x, p.y + 1000.0f, p.z});
        // At the last point the ball becomes solid and heavy again, undoing what TriggerEnter set
        // for type 2. Finish follows one step later: three points take three steps, and the fourth
        // changes the state.
        if (size_t(index) + 1 == bt.size()) {
          if (body) body->useGravity = true;
          if (body_sp) body_sp->isTrigger = false;
        }
        ++index;
        t1.push_back(t->position());
      } else {
        rouletteState = RouletteState::Finish;
      }
      break;
    default: break;
  }
  if (rouletteState != RouletteState::Finish && body) body->set_velocity(velocity);
  wheel.AdvanceLoop(dt);
}

void BallMove::TriggerEnter(SceneObject& other) {
  wheel.isCloseSound = isCloseSound;
  const std::string& name = other.name();
  if (rouletteState == RouletteState::Quick) {
    if (lineNum == 1 && name == "pos_start") {
      // With rotateCount 4, the fourth contact with pos_start begins the replay.
      if (++rCount >= rotateCount) {
        rouletteState = RouletteState::Velocity;
        wheel.SetLoop("12_loop_", 1);
      }
    } else if (lineNum == 2 && LineTwoPoint && name == LineTwoPoint->name() && rCount >= rotateCount) {
      // Snaps the ball to the marker so that the replay starts from a known place. As a trigger it
      // then passes through colliders until the last path point.
      transform()->set_localPosition(LineTwoPoint->transform()->localPosition());
      transform()->set_localRotation(engine::Quaternion::identity());
      if (body) {
        body->set_velocity(Vector3::zero());
        body->useGravity = false;
      }
      if (body_sp) body_sp->isTrigger = true;
      rouletteState = RouletteState::Velocity;
      wheel.SetLoop("12_loop_", 1);
    }
  }
  if (other.CompareTag("WinZoneOut")) {
    // These two flags let each sound change happen once per roll; StartQuickRotateBall sets them
    // again.
    if (canPlayWinZoneOutSound) {
      canPlayWinZoneOutSound = false;
      wheel.SetLoop("03_loop_vnutri_", 1);
    }
  } else if (name == "Capsule") {
    wheel.PlayOneShot("06_otskok_0" + std::to_string(std::uniform_int_distribution<int>(1, 5)(random)) + ".mp3");
  } else if (other.CompareTag("WinZone")) {
    if (canStopWinZoneOutSound) {
      canStopWinZoneOutSound = false;
      wheel.StopAll();
    }
  }
  // Roll type 1 counts its laps by its own rule alone.
  if (rouletteState == RouletteState::Quick && lineNum != 1 && name == "pos_start" && !GetFrames) {
    // Once GetFrames is set the counting stops, so rCount stays at rotateCount and the type 2 test
    // above can pass.
    if (++rCount == rotateCount) GetFrames = true;
  }
}

// Reports the end of a roll once, however often TriggerStay repeats. The flag is cleared before
// the call, so a callback that starts a new roll does not have its fresh flag wiped.
void BallMove::EndCall() {
  if (!isCanCallLua) return;
  isCanCallLua = false;
  CallRotateEnd(rotateEndCall, "BallMove");
}

void BallMove::TriggerStay(SceneObject& other) {
  if (!other.CompareTag("WinZone")) return;
  wheel.isCloseSound = isCloseSound;
  const std::string name = other.name();
  const std::string head = "other.name :" + name + "正确数字：" + std::to_string(winNum);
  if (lineNum == 3 && rouletteState == RouletteState::Finish) {
    // Leaving Finish first keeps the next contact from entering this branch again.
    rouletteState = RouletteState::StandBy;
    ShowHighlight(winNum);
    if (name != "target") {
      engine::Log::Error(head + "rotate data index" + std::to_string(rotateDataInedx));
      SetBallInTargetZone(winNum);
    }
    EndCall();
    wheel.StopAll();
  } else if (lineNum == 2 && rouletteState != RouletteState::Finish) {
    // Type 2 may end before Finish. Both "target" and "box" are accepted as they are; any other
    // zone sends the ball to the winning pocket.
    wheel.ClearLoop();
    if (name != "target" && name != "box") {
      engine::Log::Error(head + "pointofBall" + std::to_string(pointOfBall) + "方向 :" + std::to_string(rotateDirection));
      // The end is reported from the winning pocket only.
      if (isCanCallLua) SetBallInTargetZone(winNum);
    }
    EndCall();
  } else if (lineNum == 1 && rouletteState == RouletteState::Finish) {
    wheel.ClearLoop();
    if (name != "target") {
      engine::Log::Error(head);
      SetBallInTargetZone(winNum);
    }
    EndCall();
  }
}

}  // namespace presentation
