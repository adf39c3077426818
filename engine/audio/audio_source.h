#pragma once
// An audio source keeps the state of playback (clip, mute, volume, pitch, loop, time); there is
// no sound device, so playing only advances time.

#include "engine/core/behaviour.h"
#include "engine/res/assets.h"

namespace engine {

class AudioSource : public Behaviour {
 public:
  Ref<res::AudioClip> clip;
  bool mute = false;
  bool loop = false;
  float volume = 1;
  float pitch = 1;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  float time() const { return time_; }

 protected:
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
};

}  // namespace engine
