#pragma once
// What both roulette balls share: the wheel order, the 37 pockets cloned from the scene's
// template, pocket marking with the blocking piece on the turning side, the looping clip player
// and the one-shot clips.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/meta/value.h"
#include "framework/sound/sound_manager.h"

namespace presentation {

// The sound channels the roulettes play on.
class RouletteSounds {
 public:
  virtual ~RouletteSounds() = default;
  virtual void PlayLoopAudio(const std::string& path, float pitch, bool loop) = 0;
  virtual void PlayEffect(const std::string& path) = 0;
  virtual void StopEffect() = 0;
};

// The channels on the host's sound manager.
class ManagerSounds : public RouletteSounds {
 public:
  engine::Ref<framework::SoundManager> manager;
  void PlayLoopAudio(const std::string& path, float pitch, bool loop) override;
  void PlayEffect(const std::string& path) override;
  void StopEffect() override;
};

inline constexpr const char* kRouletteSoundDir = "GameModule/Vandrokel/_AssetsBundleRes/sound/effect/";
inline constexpr float kPocketAngle = 9.72973f;
inline constexpr std::array<int32_t, 37> kWinNums = {0,  32, 15, 19, 4,  21, 2,  25, 17, 34, 6,  27, 13,
                                                     36, 11, 30, 8,  23, 10, 5,  24, 16, 33, 1,  20, 14,
                                                     31, 9,  22, 18, 29, 7,  28, 12, 35, 3,  26};

// The object at `path` below `t`; null when either is missing.
engine::SceneObject* FindUnder(engine::Transform* t, std::string_view path);

// Calls the scripts' end callback when set; an error it raises is logged, the roll stays ended.
void CallRotateEnd(const engine::lua::LuaCallback& cb, std::string_view who);

// Position (0 to 36) of a number in the wheel order; -1 for no pocket number.
int WheelPosition(int32_t number);

class RouletteWheel {
 public:
  bool isCloseSound = false;
  // Where the clips play; the sound manager fetched at set-up unless a test gives another.
  RouletteSounds* sounds = nullptr;
  ManagerSounds soundManager;
  std::map<int32_t, engine::Ref<engine::SceneObject>> winNumsPoint;
  engine::Ref<engine::SceneObject> targetPoint;

  // Fetches the sound manager; clones `example` 37 times under its parent as "p_num_N", tags
  // the triggers.
  void SetUp(engine::SceneObject* example);
  // The pocket of a number; throws for a number that is no pocket.
  engine::SceneObject& Pocket(int32_t number) const;
  void SetWinZone(int32_t winNum, int32_t rotateDirection);
  static void SetWinZoneBlock(engine::SceneObject& pocket, bool open, int32_t rotateDirection);

  // Loop list `prefix`01.mp3 to `prefix`04.mp3 with its pitch; the first clip at the next step.
  void SetLoop(const std::string& prefix, float pitch);
  void SetLoopPitch(float pitch) { pitch_ = pitch; timer_ = 0; }
  void ClearLoop() { clips_.clear(); }
  const std::vector<std::string>& loopClips() const { return clips_; }
  void AdvanceLoop(float dt);
  // Stops both channels, empties the loop list and plays the clip; nothing while muted.
  void PlayOneShot(const std::string& clip);
  void StopAll();

 private:
  RouletteSounds* Out() { return sounds ? sounds : soundManager.manager ? &soundManager : nullptr; }
  std::vector<std::string> clips_;
  int index_ = 0;
  float pitch_ = 1;
  float timer_ = 0;
};

}  // namespace presentation
