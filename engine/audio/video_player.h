#pragma once
// A video player with a clip of a given length: it decodes nothing, advances its frame with
// time and raises loopPointReached when the last frame is passed (or a frame at or past the
// clip's frame count is set). Scripts hook its events through the single-listener slots.

#include <cstdint>
#include <functional>
#include <string>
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
  // Speed of the clock (0 holds the frame; below 0 counts as 0).
  float playbackSpeed = 1;
  bool sendFrameReadyEvents = false;

  // Script slots: the end of the clip (beside AddLoopPointReached), a start from rest, the end
  // of a Prepare, and each new frame while sendFrameReadyEvents is set.
  std::function<void(VideoPlayer*)> loopPointReached;
  std::function<void(VideoPlayer*)> started;
  std::function<void(VideoPlayer*)> prepareCompleted;
  std::function<void(VideoPlayer*, int64_t)> frameReady;

  void Play();
  void Pause() { playing_ = false; }
  void Stop();
  // Nothing is decoded, so a clip is ready at once.
  void Prepare();
  bool isPrepared() const { return prepared_; }
  double time() const { return time_; }
  double length() const { return clip.length(); }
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
  bool prepared_ = false;
  int64_t frame_ = 0;
  double time_ = 0;
  std::vector<std::function<void(VideoPlayer*)>> on_end_;
};

}  // namespace engine
