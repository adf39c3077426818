/*
 * Reads a skeleton asset's JSON into named animations with lengths, then plays them on numbered
 * tracks. A component's frame update goes through Step to AnimationState::Update, which moves the
 * current entry of each track, reports starts and completed plays, and hands over to queued
 * entries. Callbacks run in the middle of this and may change the tracks, so the code copies keys
 * first, looks tracks up again afterwards and finishes its own changes before it reports an end. A
 * state exists only after Build, and names set earlier are just remembered.
 */
#include "engine/stubs/skeleton.h"

#include <stdexcept>

#include "engine/core/runtime.h"

namespace engine::skeleton {

std::shared_ptr<Animation> SkeletonData::FindAnimation(const std::string& name) const {
  for (auto& a : Animations)
    if (a->Name == name) return a;
  return nullptr;
}

std::shared_ptr<SkeletonData> SkeletonData::FromAsset(const res::SkeletonDataAsset& asset) {
  auto d = std::make_shared<SkeletonData>();
  d->Name = asset.name();
  auto it = asset.data.find("animations");
  if (it == asset.data.end() || !it->is_object()) return d;
  for (auto& [name, v] : it->items()) {
    auto a = std::make_shared<Animation>();
    a->Name = name;
    // A length may be a bare number or an object, so 1.5 and {"duration": 1.5} both give 1.5 s.
    // The contains test must come first, because reading a missing key of a const JSON object is
    // undefined. Zero or negative lengths leave Duration at 0.
    const nlohmann::json* len = v.is_number() ? &v : v.is_object() && v.contains("duration") ? &v["duration"] : nullptr;
    if (len && len->is_number() && len->get<double>() > 0) a->Duration = len->get<float>();
    d->Animations.push_back(std::move(a));
  }
  return d;
}

void AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration) {
  mixes_[{from, to}] = duration;
}

float AnimationStateData::GetMix(const std::string& from, const std::string& to) const {
  // The key is an ordered pair: a mix set from walk to run says nothing about run to walk, which
  // gets DefaultMix.
  auto it = mixes_.find({from, to});
  return it == mixes_.end() ? DefaultMix : it->second;
}

std::shared_ptr<TrackEntry> AnimationState::Make(int track, const std::string& name, bool loop) {
  if (track < 0) throw std::invalid_argument("track index must be >= 0");
  // Missing data ends in the same exception as an unknown name. Both callers run Make before they
  // touch tracks_, so a failed call leaves the track playing as it was.
  auto anim = Data && Data->skeletonData ? Data->skeletonData->FindAnimation(name) : nullptr;
  if (!anim) throw std::invalid_argument("Animation not found: " + name);
  auto e = std::make_shared<TrackEntry>();
  e->animation = anim;
  e->TrackIndex = track;
  e->Loop = loop;
  return e;
}

void AnimationState::Fire(TrackEntryDelegate TrackEntry::*own, TrackEntryDelegate AnimationState::*all,
                          const std::shared_ptr<TrackEntry>& e) {
  const TrackEntryDelegate mine = (*e).*own, every = this->*all;  // copies: a callback may replace them
  mine(e);
  every(e);
}

void AnimationState::EndEntry(const std::shared_ptr<TrackEntry>& e) {
  if (e) Fire(&TrackEntry::End, &AnimationState::End, e);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  auto e = Make(track, name, loop);
  // The new entry is in place before any End callback runs, so a callback that asks for the
  // current entry finds it. The old queue is held locally, and callbacks can change the track
  // without disturbing the loop below.
  Track old = std::move(tracks_[track]);
  tracks_[track] = Track{e, {}};
  if (old.current) e->MixDuration = Data->GetMix(old.current->animation->Name, name);
  EndEntry(old.current);
  // Queued entries get End too, even though they never started.
  for (auto& q : old.queue) EndEntry(q);
  return e;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, const std::string& name, bool loop, float delay) {
  auto e = Make(track, name, loop);
  e->Delay = delay > 0 ? delay : 0;
  Track& t = tracks_[track];
  // On an idle track the entry becomes current at once, but its Start callback waits for the next
  // Update.
  if (!t.current) t.current = e;
  else t.queue.push_back(e);
  return e;
}

std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int track) const {
  auto it = tracks_.find(track);
  return it == tracks_.end() ? nullptr : it->second.current;
}

void AnimationState::ClearTrack(int track) {
  auto it = tracks_.find(track);
  if (it == tracks_.end()) return;
  // Moved out and erased first, so that End callbacks see an empty track and may fill it again.
  Track old = std::move(it->second);
  tracks_.erase(it);
  EndEntry(old.current);
  for (auto& q : old.queue) EndEntry(q);
}

void AnimationState::ClearTracks() {
  std::vector<int> keys;
  for (auto& [k, t] : tracks_) keys.push_back(k);
  for (int k : keys) ClearTrack(k);
}

void AnimationState::Update(float dt) {
  std::vector<int> keys;
  for (auto& [k, t] : tracks_) keys.push_back(k);
  for (int k : keys) {
    float d = dt * TimeScale;
    while (true) {
      auto it = tracks_.find(k);
      if (it == tracks_.end() || !it->second.current) break;
      auto e = it->second.current;
      // The delay uses the state's time scale, not the entry's. With Delay 0.2 and a step of 0.5
      // it falls to -0.3, and the remaining 0.3 s is played in this same pass.
      if (e->Delay > 0) {
        e->Delay -= d;
        if (e->Delay > 0) break;
        d = -e->Delay;
        e->Delay = 0;
      }
      if (!e->started_) {
        e->started_ = true;
        Fire(&TrackEntry::Start, &AnimationState::Start, e);
      }
      e->TrackTime += d * e->TimeScale;
      // The step is spent, so an entry taken from the queue in a later pass of this loop starts at
      // time 0, and its delay begins to count in the next Update.
      d = 0;
      const float len = e->animation->Duration;
      // One large step can finish several loops: at length 1.5, going from 1 to 4.6 s passes 1.5,
      // 3 and 4.5 and fires Complete three times. An entry of length 0 completes once, even when
      // it loops.
      while (len > 0 ? e->TrackTime >= len * static_cast<float>(e->completed_ + 1) : e->completed_ == 0) {
        ++e->completed_;
        Fire(&TrackEntry::Complete, &AnimationState::Complete, e);
        if (!e->Loop) break;
      }
      // A completed entry hands over to the next queued one; the last one holds its end.
      it = tracks_.find(k);
      if (it == tracks_.end() || it->second.current != e || !e->IsComplete() || it->second.queue.empty()) break;
      auto next = it->second.queue.front();
      it->second.queue.pop_front();
      it->second.current = next;
      next->MixDuration = Data->GetMix(e->animation->Name, next->animation->Name);
      EndEntry(e);
    }
  }
}

void SkeletonRenderer::Initialize(bool overwrite) {
  if (valid() && !overwrite) return;
  skeleton_ = skeletonDataAsset ? SkeletonData::FromAsset(*skeletonDataAsset) : nullptr;
  // Raised even when there is no asset and the skeleton is null.
  OnRebuild(this);
}

void Animated::Build(const std::shared_ptr<SkeletonData>& data) {
  // Each build starts with a new state: tracks, mixes and callbacks set on the previous one do not
  // carry over.
  state = data ? std::make_shared<AnimationState>(std::make_shared<AnimationStateData>(data)) : nullptr;
}

void Animated::SetName(const std::string& name) {
  animationName = name;
  if (!state) return;
  if (name.empty()) state->ClearTrack(0);
  else state->SetAnimation(0, name, loop);
}

void Animated::Step(Component* self, float dt) {
  if (!state || freeze) return;
  state->Update(dt * timeScale);
  UpdateLocal(self);
  UpdateWorld(self);
  UpdateComplete(self);
}

void SkeletonAnimation::Initialize(bool overwrite) {
  if (valid() && !overwrite) return;
  // The base call raises OnRebuild before Build runs, so its handler still sees the previous
  // state, which is null the first time.
  SkeletonRenderer::Initialize(true);
  Build(skeleton_);
  if (!animationName.empty()) SetName(animationName);
}

void SkeletonAnimation::Start() { Initialize(false); }
void SkeletonAnimation::Update() { Step(this, Runtime::Get().time().deltaTime()); }

void SkeletonGraphic::Initialize(bool overwrite) {
  if (skeleton_ && !overwrite) return;
  skeleton_ = skeletonDataAsset ? SkeletonData::FromAsset(*skeletonDataAsset) : nullptr;
  Build(skeleton_);
  // Must precede SetName, which reads loop when it starts the animation.
  loop = startingLoop;
  if (!startingAnimation.empty()) SetName(startingAnimation);
}

void SkeletonGraphic::Start() { Initialize(false); }
void SkeletonGraphic::Update() { Step(this, Runtime::Get().time().deltaTime()); }

}  // namespace engine::skeleton
