#pragma once
// What every fish component offers the movers and the fish manager: its identity on the room
// clock, the flags the manager, the target queries and the scripts share, and the hooks the
// manager calls when it takes a fish out of play. FishAttr and FishAttr2D derive from it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics.h"
#include "net/proto/ShopMessages.pb.h"

namespace fish {

using protos::fishproto::rewardInfo;

// An 8-bit colour as written to the "_Color" property of the flash renderer.
struct FishColor {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const FishColor&, const FishColor&) = default;
};

class FishAttrBase : public engine::Behaviour {
 public:
  std::string FishSound;
  float fishTime = 0;       // ms on the room clock at which fish 0 of the line starts
  int32_t fishId = 0;
  std::string fishType;     // letter "a" to "h"
  int32_t templateIndex = 0;
  int32_t fishLineIndex = 0;
  float delayTime = 0;      // ms between the fish of the line
  float fishBlood = 0;
  std::vector<rewardInfo> rewards;
  bool IsTarget = false;
  bool CanTarget = true;
  int32_t seatId = 0;
  bool IsDie = false;
  float fishLaughTime = 0;
  int32_t FishHolderIndex = 0;
  std::string ObjName;
  engine::Vector3 TurnPostion{0, 0, 0};
  engine::Vector3 TurnRotaion{0, 0, 180};
  bool isUpFish = false;    // 2D: swims upright, never turned by the stepper
  std::vector<engine::Ref<engine::physics::Collider>> AllBox;  // the hit boxes
  engine::Ref<engine::SceneObject> FishObj;  // the newest speech bubble
  engine::Ref<engine::Transform> TargetTrans;  // scripts only

  // fishTime + fishLineIndex × delayTime, the fish's start on the room clock.
  float startTime() const { return fishTime + float(fishLineIndex) * delayTime; }

  // Animation speed of the fish (the 3D fish set their animator or clip states).
  virtual void SetAnimationSpeed(float speed) {}
  virtual void PlayFishAnimation(const std::string& name) {}

  // Hit boxes off and the speech bubble gone.
  virtual void DesFishOtherObj() {
    SetBoxes(false);
    if (FishObj) engine::Object::Destroy(FishObj.get());
  }
  void SetBoxes(bool on) {
    for (auto& b : AllBox)
      if (b) b->set_enabled(on);
  }
  // Catalogue display: the fish object and every active object below it on `layer`, hit boxes off.
  void SetFishWikiStatus(int32_t layer = 10);
  // Identity and hit state cleared for pool reuse; IsDie, CanTarget and ObjName stay.
  virtual void ResetFish();
  // Freezes the fish where it is, and resumes it.
  virtual void StopSwim() {}
  virtual void RecoverSwim() {}

  // The colour last written to the flash renderer; white when no flash ran.
  const FishColor& hurtColor() const { return hurt_color_; }
  bool isTakeDamage() const { return is_take_damage_; }
  float timerHurt() const { return timer_hurt_; }
  int32_t hitCount() const { return is_hit_; }
  // The message anchor (made once per pooled object, kept across reuse) and its height.
  engine::SceneObject* messageAnchor() const { return mes_pos_.get(); }
  float msgY() const { return msg_y_; }

 protected:
  // The template's own fields into a clone.
  void CopyFieldsTo(FishAttrBase& c) const {
    c.FishSound = FishSound;
    c.fishType = fishType;
    c.templateIndex = templateIndex;
    c.CanTarget = CanTarget;
    c.FishHolderIndex = FishHolderIndex;
    c.ObjName = ObjName;
    c.TurnPostion = TurnPostion;
    c.TurnRotaion = TurnRotaion;
    c.isUpFish = isUpFish;
    c.AllBox = AllBox;
    c.TargetTrans = TargetTrans;
    c.set_enabled(enabled());
  }

  int32_t is_hit_ = 0;
  bool is_take_damage_ = false;
  float timer_hurt_ = 0.3f;
  FishColor hurt_color_;
  engine::Ref<engine::SceneObject> mes_pos_;
  float msg_y_ = 0;
};

}  // namespace fish
