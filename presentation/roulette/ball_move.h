#pragma once
// The replay roulette: after a number of laps on the outer track the ball follows a stored path
// into a pocket, the wheel turned beforehand so the stored end pocket lies under the scripts'
// winning number. A roll can be joined late. `rotateEndCall` is called once when the ball rests.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"
#include "engine/meta/value.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "presentation/roulette/roulette_wheel.h"

namespace presentation {

enum class RouletteState : int32_t { StandBy = 0, Quick = 1, Velocity = 2, Finish = 3, Jump = 4 };

struct RecordRotateDataItem {
  int32_t frames = 0;
  int32_t rotateDirection = 1;
  float angle = 0;
  int32_t endNumber = 0;
  std::string endStr;
  std::vector<engine::Vector3> pos;
};
struct RecordRotateData {
  std::vector<std::shared_ptr<RecordRotateDataItem>> AllDataList;
};
struct BallTrajectory {
  int32_t lineType = 1;
  int32_t pointOfBall = 1;
  std::vector<engine::Vector3> pos1, pos2;
};
struct NewRotateData {
  std::vector<std::shared_ptr<BallTrajectory>> AllDataList;
};

class BallMove : public engine::Behaviour, public engine::physics::TriggerListener {
 public:
  using LuaCallback = engine::lua::LuaCallback;

  int32_t winNum = 12;
  int32_t rotateCount = 10;
  int32_t lineNum = 1;
  int32_t pointOfBall = 1;
  RouletteState rouletteState = RouletteState::StandBy;
  float rotateTableSpeed = 50;
  float ballSpeed = 6;
  float bounciness = 0.7f;
  int32_t rotateDataInedx = 0;
  int32_t rotateDirection = 1;
  bool isCloseSound = false;
  bool textButton = true;
  int32_t rCount = 0;
  bool GetFrames = false;
  int32_t moveFrames = 0;
  int32_t goFrames = 0;
  std::vector<engine::Vector3> bt;
  int32_t index = 0;
  engine::Ref<engine::SceneObject> LineTwoPoint;
  std::shared_ptr<NewRotateData> rotateData;
  std::shared_ptr<RecordRotateData> recordRotateData;
  bool isCanCallLua = false;
  bool canPlayWinZoneOutSound = true, canStopWinZoneOutSound = true;
  std::vector<engine::Vector3> t1;
  LuaCallback rotateEndCall;

  RouletteWheel wheel;
  engine::Ref<engine::physics::Rigidbody> body;
  engine::Ref<engine::physics::Collider> body_sp;
  engine::Ref<engine::SceneObject> rotateTable, pos_start, high_point, cententPoint, roulette_ball1;
  // Picks the clip numbers; tests seed it.
  std::mt19937 random{std::random_device{}()};
  // The test panel's speed of the push along the track after "重置球位置".
  static constexpr float kTestPushSpeed = 5;

  RouletteState StartQuickRotateBall(int32_t win_num, int32_t roll_type, int32_t rotate_data_index,
                                     int32_t rotate_count, int32_t use_time);
  void StartSlowRotateBall() {}
  void SetBallInTargetZone(int32_t win_num);
  void SetBallStop();
  void SetSound(bool sound) { isCloseSound = sound; }
  int32_t GetLineSecond() const;

  // The engine's trigger reports, also the entry points for tests that inject them.
  void OnTriggerEnter(engine::physics::Collider& other) override { TriggerEnter(*other.sceneObject()); }
  void OnTriggerStay(engine::physics::Collider& other) override { TriggerStay(*other.sceneObject()); }
  void TriggerEnter(engine::SceneObject& other);
  void TriggerStay(engine::SceneObject& other);

  // The physics step; the fixed step runs it.
  void Step(float dt);

  // "TestRoll": the test panel's roll, also the repeating one.
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Awake() override;
  void FixedUpdate() override;
  // The test panel, while textButton is set.
  void OnGUI() override;

 private:
  void InitRotate(int32_t roll_type, int32_t rotate_data_index, int32_t rotate_count);
  void SetPointOfBall();
  void ShowHighlight(int32_t number);
  void EndCall();
  void StartReplay();
  void TestRoll();
  // The ball at "pos_start" with gravity on.
  void PlaceAtStart();
  static int32_t FrameRate();
};

}  // namespace presentation
