#include "engine/audio/audio_source.h"

#include "engine/core/runtime.h"

namespace engine {

void AudioSource::Play() {
  playing_ = true;
  time_ = 0;
}

void AudioSource::Stop() {
  playing_ = false;
  time_ = 0;
}

void AudioSource::Update() {
  if (!playing_) return;
  time_ += Runtime::Get().time().deltaTime() * pitch;
  const res::AudioClip* c = clip.get();
  float len = c ? c->length : 0;
  if (time_ >= len) {
    if (loop && len > 0) {
      while (time_ >= len) time_ -= len;
    } else {
      playing_ = false;
      time_ = 0;
    }
  }
}

}  // namespace engine
