#pragma once
// A video player with a clip of a given length: it decodes nothing, advances its frame with
// time and raises loopPointReached when the last frame is passed (or a frame at or past the
// clip's frame count is set).

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"

namespace engine {

struct VideoClip {
  uint64_t frameCount = 0;
  double frameRate = 30;
  double length() const { return frameRate > 0 ? static_cast<double>(frameCount) / frameRate : 0; }
};

class VideoPlayer : public Behaviour {
 public:
  VideoClip clip;
  bool playOnAwake = true;
  bool isLooping = false;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  uint64_t frameCount() const { return clip.frameCount; }
  int64_t frame() const { return frame_; }
  // Jumps to a frame; at or past the end the clip ends.
  void set_frame(int64_t f);

  // Raised once each time the end of the clip is reached.
  int AddLoopPointReached(std::function<void(VideoPlayer*)> fn);

 protected:
  void Start() override;
  void Update() override;

 private:
  void ReachEnd();
  bool playing_ = false;
  int64_t frame_ = 0;
  double time_ = 0;
  std::vector<std::function<void(VideoPlayer*)>> on_end_;
};

}  // namespace engine
