/*
 * Advances playback time for one main sound and a list of one-shot voices. The calls only set
 * flags, times and voices; Update does the moving and ends what has run out. One pause flag covers
 * both kinds of sound.
 */
#include "engine/audio/audio_source.h"

#include <cmath>

#include "engine/core/runtime.h"

namespace engine {

void AudioSource::Play() {
  // Clearing the shared flag also resumes one-shots that were paused.
  paused_ = false;
  time_ = 0;
  playing_ = clip.get() != nullptr;
}

void AudioSource::PlayOneShot(res::AudioClip* oneShot, float) {
  if (!oneShot || oneShot->length <= 0) return;
  paused_ = false;
  voices_.push_back({Ref<res::AudioClip>(oneShot), 0});
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  voices_.clear();
}

// With nothing playing the flag stays false, so a later sound is not held back.
void AudioSource::Pause() { paused_ = playing_ || !voices_.empty(); }

void AudioSource::UnPause() { paused_ = false; }

std::unique_ptr<Component> AudioSource::Clone() const {
  auto c = std::make_unique<AudioSource>();
  c->clip = clip;
  c->mute = mute;
  c->loop = loop;
  c->volume = volume;
  c->pitch = pitch;
  c->set_enabled(enabled());
  return c;
}

void AudioSource::Update() {
  if (paused_) return;
  // A negative pitch advances time forward just like a positive one.
  const float step = Runtime::Get().time().deltaTime() * std::fabs(pitch);
  if (playing_) {
    const res::AudioClip* c = clip.get();
    const float len = c ? c->length : 0;
    time_ += step;
    if (len <= 0) {
      playing_ = false;
      time_ = 0;
    } else if (time_ >= len) {
      if (loop) {
        // Keeps the overshoot: 2.3 seconds into a 2 second clip continues at 0.3.
        time_ = std::fmod(time_, len);
      } else {
        playing_ = false;
        time_ = 0;
      }
    }
  }
  for (size_t i = 0; i < voices_.size();) {
    Voice& v = voices_[i];
    v.time += step;
    const res::AudioClip* c = v.clip.get();
    if (!c || v.time >= c->length) {
      // The next voice moves into this index, so it is not advanced.
      voices_.erase(voices_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace engine
