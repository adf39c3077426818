/*
 * Runs a video clock whose frame number follows from its time. Update and set_frame both hand over
 * to ReachEnd at the clip's frame count, and it rewinds or stops before it calls the listeners.
 */
#include "engine/audio/video_player.h"

#include <cmath>

#include "engine/core/runtime.h"

namespace engine {

void VideoPlayer::Play() {
  // A second Play while running raises nothing, but one after Pause raises started again.
  if (playing_) return;
  playing_ = true;
  prepared_ = true;
  if (started) started(this);
}

void VideoPlayer::Prepare() {
  prepared_ = true;
  if (prepareCompleted) prepareCompleted(this);
}

void VideoPlayer::Stop() {
  playing_ = false;
  frame_ = 0;
  time_ = 0;
}

void VideoPlayer::set_frame(int64_t f) {
  if (f < 0) f = 0;
  frame_ = f;
  // Time is set to match, or the next Update would compute the frame from the old time.
  time_ = clip.frameRate > 0 ? static_cast<double>(f) / clip.frameRate : 0;
  if (playing_ && static_cast<uint64_t>(frame_) >= clip.frameCount) ReachEnd();
}

int VideoPlayer::AddLoopPointReached(std::function<void(VideoPlayer*)> fn) {
  on_end_.push_back(std::move(fn));
  return static_cast<int>(on_end_.size()) - 1;
}

void VideoPlayer::Start() {
  if (playOnAwake) Play();
}

void VideoPlayer::Update() {
  if (!playing_) return;
  const int64_t before = frame_;
  time_ += Runtime::Get().time().unscaledDeltaTime() * (playbackSpeed > 0 ? playbackSpeed : 0.0f);
  // At 30 frames per second, 0.51 seconds gives 15.3 and so frame 15.
  frame_ = static_cast<int64_t>(std::floor(time_ * clip.frameRate));
  if (static_cast<uint64_t>(frame_) >= clip.frameCount) {
    ReachEnd();
    return;
  }
  if (frame_ != before && sendFrameReadyEvents && frameReady) frameReady(this, frame_);
}

void VideoPlayer::ReachEnd() {
  if (isLooping) {
    frame_ = 0;
    time_ = 0;
  } else {
    playing_ = false;
  }
  auto handlers = on_end_;  // a handler may add another
  for (auto& fn : handlers) fn(this);
  // Called through a copy, so the handler may replace or clear the slot while it runs.
  if (auto slot = loopPointReached) slot(this);
}

}  // namespace engine
