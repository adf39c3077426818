/*
 * Builds the ring of numbered pockets, marks one of them as the target and feeds the sound
 * channels. SetUp has to run first, because Pocket and SetWinZone work on the map it fills.
 * SetWinZone then renames trigger children, and the ball's trigger handling recognises the target
 * by those names. The sound half is a small timer that the owner drives through AdvanceLoop.
 */
#include "presentation/roulette/roulette_wheel.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"

namespace presentation {

engine::SceneObject* FindUnder(engine::Transform* t, std::string_view path) {
  engine::Transform* found = t ? t->Find(path) : nullptr;
  return found ? found->sceneObject() : nullptr;
}

void CallRotateEnd(const engine::lua::LuaCallback& cb, std::string_view who) {
  if (!cb) return;
  // Caught here so that a failing script does not unwind into the ball's trigger handling.
  try {
    cb.Call();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(who) + " rotateEndCall: " + e.what());
  }
}

// The result is an index in wheel order, not the number itself: 0 gives 0, 32 gives 1, 26 gives
// 36, and 37 gives -1.
int WheelPosition(int32_t number) {
  auto it = std::find(kWinNums.begin(), kWinNums.end(), number);
  return it == kWinNums.end() ? -1 : int(it - kWinNums.begin());
}

void ManagerSounds::PlayLoopAudio(const std::string& path, float pitch, bool loop) {
  if (auto* m = manager.get()) m->PlayLoopAudio(path, pitch, loop);
}
void ManagerSounds::PlayEffect(const std::string& path) {
  if (auto* m = manager.get()) m->PlayEffect(path);
}
void ManagerSounds::StopEffect() {
  if (auto* m = manager.get()) m->StopEffect();
}

void RouletteWheel::SetUp(engine::SceneObject* example) {
  soundManager.manager = engine::Ref<framework::SoundManager>(
      framework::AppFacade::Instance().GetManager<framework::SoundManager>(framework::ManagerName::Sound));
  if (!example) throw std::runtime_error("the wheel has no pocket template \"win_zone_triggers/num_example\"");
  engine::Transform* parent = example->transform()->parent();
  for (int i = 0; i < 37; ++i) {
    auto* pocket = engine::SceneObject::Instantiate(example, parent);
    pocket->set_name("p_num_" + std::to_string(kWinNums[i]));
    pocket->transform()->set_localPosition(example->transform()->localPosition());
    // The copies share one local position and differ only in their turn about y. Index 1, number
    // 32, stands at 9.73 degrees, and index 36, number 26, at about 350.27, one pocket short of a
    // full circle.
    pocket->transform()->set_eulerAngles({0, float(i) * kPocketAngle, 0});
    // Tags are set while the children still carry the template's names, because SetWinZone later
    // renames children 0 and 3. A child the template lacks is skipped.
    for (auto [child, tag] : {std::pair{"box", "WinZone"}, {"box_out", "WinZoneOut"}, {"box_in", "WinZoneIn"}})
      if (auto* t = pocket->transform()->Find(child)) t->sceneObject()->set_tag(tag);
    winNumsPoint[kWinNums[i]] = pocket;
  }
}

engine::SceneObject& RouletteWheel::Pocket(int32_t number) const {
  auto it = winNumsPoint.find(number);
  if (it == winNumsPoint.end() || !it->second) throw std::out_of_range("no pocket numbered " + std::to_string(number));
  return *it->second;
}

// Children are addressed by position, so the template needs at least four of them and their order
// matters.
static engine::SceneObject* Child(engine::SceneObject& o, int i) {
  auto* t = o.transform()->GetChild(i);
  if (!t) throw std::runtime_error("pocket " + o.name() + " lacks child " + std::to_string(i));
  return t->sceneObject();
}

void RouletteWheel::SetWinZone(int32_t winNum, int32_t rotateDirection) {
  // Called only for its throw: an unknown number is rejected before any pocket has been renamed.
  Pocket(winNum);
  for (auto& [n, ref] : winNumsPoint) {
    if (!ref) continue;
    engine::SceneObject& p = *ref;
    p.SetActive(true);
    if (n == winNum) {
      Child(p, 0)->set_name("target");
      Child(p, 3)->set_name("target_out");
      targetPoint = Child(p, 0);
    } else {
      Child(p, 0)->set_name("no_target" + std::to_string(n));
      Child(p, 3)->set_name("no_target_out" + std::to_string(n));
    }
    SetWinZoneBlock(p, n == winNum, rotateDirection);
  }
}

void RouletteWheel::SetWinZoneBlock(engine::SceneObject& pocket, bool open, int32_t rotateDirection) {
  engine::SceneObject* one = Child(pocket, 1);
  engine::SceneObject* two = Child(pocket, 2);
  // Direction 1 uses child 1 and any other value uses child 2. For winner 5 with direction -1,
  // pocket 5 has child 2 active, and the other pockets have both pieces off.
  if (rotateDirection == 1) {
    one->SetActive(open);
    two->SetActive(false);
  } else {
    two->SetActive(open);
    one->SetActive(false);
  }
}

void RouletteWheel::SetLoop(const std::string& prefix, float pitch) {
  clips_.clear();
  for (int i = 1; i <= 4; ++i) clips_.push_back(kRouletteSoundDir + prefix + "0" + std::to_string(i) + ".mp3");
  index_ = 0;
  pitch_ = pitch;
  timer_ = 0;
}

void RouletteWheel::AdvanceLoop(float dt) {
  if (clips_.empty()) return;
  timer_ -= dt;
  // SetLoop and SetLoopPitch zero the timer, so the next positive dt takes it below zero and a
  // clip starts at once; after that a clip starts about every 1.6 seconds.
  if (timer_ >= 0) return;
  timer_ = 1.6f;
  if (RouletteSounds* out = Out(); out && !isCloseSound) out->PlayLoopAudio(clips_[size_t(index_) % clips_.size()], pitch_, true);
  // The index moves on even while muted, so unmuting resumes further along the list. After clip 04
  // it wraps to 01.
  index_ = int((size_t(index_) + 1) % clips_.size());
}

void RouletteWheel::PlayOneShot(const std::string& clip) {
  if (isCloseSound) return;
  StopAll();
  if (RouletteSounds* out = Out()) out->PlayEffect(kRouletteSoundDir + clip);
}

// Emptying the list is what keeps AdvanceLoop quiet afterwards, until the next SetLoop.
void RouletteWheel::StopAll() {
  if (RouletteSounds* out = Out()) out->StopEffect();
  clips_.clear();
}

}  // namespace presentation
