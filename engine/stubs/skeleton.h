#pragma once
// Stand-in of the skeletal 2D animation runtime: data and timing only. A skeleton data asset
// lists its animations and their lengths ("animations": {"idle": {"duration": 1.5}, ...}); an
// animation state plays them on tracks with loops, delays and queued entries and raises the
// start, complete and end callbacks as time passes. Nothing is posed or drawn, so the mesh and
// instruction callbacks are kept but never called.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/lua/delegate.h"
#include "engine/res/assets.h"

namespace engine::skeleton {

struct Animation {
  std::string Name;
  float Duration = 0;
};

class SkeletonData {
 public:
  std::string Name;
  std::vector<std::shared_ptr<Animation>> Animations;
  // Null when there is none of that name.
  std::shared_ptr<Animation> FindAnimation(const std::string& name) const;
  // From the asset's JSON; entries without a usable length count as 0 s long.
  static std::shared_ptr<SkeletonData> FromAsset(const res::SkeletonDataAsset& asset);
};

class AnimationStateData {
 public:
  explicit AnimationStateData(std::shared_ptr<SkeletonData> data) : skeletonData(std::move(data)) {}
  std::shared_ptr<SkeletonData> skeletonData;
  float DefaultMix = 0;
  void SetMix(const std::string& from, const std::string& to, float duration);
  float GetMix(const std::string& from, const std::string& to) const;

 private:
  std::map<std::pair<std::string, std::string>, float> mixes_;
};

class TrackEntry;
using TrackEntryDelegate = lua::Delegate<void(std::shared_ptr<TrackEntry>)>;
using TrackEntryEventDelegate = lua::Delegate<void(std::shared_ptr<TrackEntry>, std::string)>;

class TrackEntry : public std::enable_shared_from_this<TrackEntry> {
 public:
  std::shared_ptr<skeleton::Animation> animation;
  int TrackIndex = 0;
  bool Loop = false;
  float Delay = 0;      // seconds before it starts, counted once it is current
  float TrackTime = 0;  // seconds played
  float TimeScale = 1;
  float MixDuration = 0;
  TrackEntryDelegate Start, Complete, End;
  // Whole plays finished (a looping entry keeps counting).
  int CompletedLoops() const { return completed_; }
  bool IsComplete() const { return completed_ > 0; }

 private:
  friend class AnimationState;
  int completed_ = 0;
  bool started_ = false;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<AnimationStateData> data) : Data(std::move(data)) {}
  std::shared_ptr<AnimationStateData> Data;
  float TimeScale = 1;
  // Callbacks for every entry of this state, run after the entry's own.
  TrackEntryDelegate Start, Complete, End;
  TrackEntryEventDelegate Event;

  // Replaces what the track plays (the old entries end). Throws for an unknown animation.
  std::shared_ptr<TrackEntry> SetAnimation(int track, const std::string& name, bool loop);
  // Queues after the track's last entry; with delay <= 0 it follows when that one completes.
  std::shared_ptr<TrackEntry> AddAnimation(int track, const std::string& name, bool loop, float delay);
  std::shared_ptr<TrackEntry> GetCurrent(int track) const;
  void ClearTrack(int track);
  void ClearTracks();
  // Advances every track by dt seconds (times this state's and each entry's time scale).
  void Update(float dt);

 private:
  struct Track {
    std::shared_ptr<TrackEntry> current;
    std::deque<std::shared_ptr<TrackEntry>> queue;
  };
  std::shared_ptr<TrackEntry> Make(int track, const std::string& name, bool loop);
  void Fire(TrackEntryDelegate TrackEntry::*own, TrackEntryDelegate AnimationState::*all,
            const std::shared_ptr<TrackEntry>& e);
  void EndEntry(const std::shared_ptr<TrackEntry>& e);
  std::map<int, Track> tracks_;
};

class SkeletonRenderer;
// The animated component, after its state was applied for the frame.
using UpdateBonesDelegate = lua::Delegate<void(Component*)>;
using SkeletonRendererDelegate = lua::Delegate<void(SkeletonRenderer*)>;
// Mesh generation and render instructions: the renderer and a count. Never called here.
using MeshGeneratorDelegate = lua::Delegate<void(SkeletonRenderer*, int32_t)>;
using InstructionDelegate = MeshGeneratorDelegate;

// A component that shows a skeleton data asset. Initialize builds the skeleton data from the
// asset and raises OnRebuild.
class SkeletonRenderer : public Behaviour {
 public:
  res::SkeletonDataAsset* skeletonDataAsset = nullptr;
  std::string initialSkinName;
  SkeletonRendererDelegate OnRebuild;
  MeshGeneratorDelegate OnPostProcessVertices;
  InstructionDelegate OnInstructionsPrepared;
  std::shared_ptr<SkeletonData> Skeleton() const { return skeleton_; }
  bool valid() const { return skeleton_ != nullptr; }
  virtual void Initialize(bool overwrite);

 protected:
  std::shared_ptr<SkeletonData> skeleton_;
};

// The shared part of the animated skeleton components: an animation state over the renderer's
// data, advanced every frame, with the bone update callbacks.
struct Animated {
  std::shared_ptr<skeleton::AnimationState> state;
  std::string animationName;
  bool loop = false;
  float timeScale = 1;
  bool freeze = false;
  UpdateBonesDelegate UpdateLocal, UpdateWorld, UpdateComplete;
  void Build(const std::shared_ptr<SkeletonData>& data);
  void SetName(const std::string& name);
  void Step(Component* self, float dt);
};

class SkeletonAnimation : public SkeletonRenderer, public Animated {
 public:
  void Initialize(bool overwrite) override;

 protected:
  void Start() override;
  void Update() override;
};

// The user-interface twin of SkeletonAnimation.
class SkeletonGraphic : public Behaviour, public Animated {
 public:
  res::SkeletonDataAsset* skeletonDataAsset = nullptr;
  std::string startingAnimation;
  bool startingLoop = false;
  std::shared_ptr<SkeletonData> Skeleton() const { return skeleton_; }
  void Initialize(bool overwrite);

 protected:
  void Start() override;
  void Update() override;

 private:
  std::shared_ptr<SkeletonData> skeleton_;
};

void RegisterSkeletonLua(lua::Registry& r);
void RegisterSkeletonDelegateTypes(const char* module);

}  // namespace engine::skeleton
