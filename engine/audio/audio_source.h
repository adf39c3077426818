#pragma once
// An audio source keeps the state of playback (clip, mute, volume, pitch, loop, time); there is
// no sound device, so playing only advances time, by the frame time times the pitch. The main
// sound ends at its clip's length unless it loops; one-shots play beside it, each to its own
// clip's end.

#include <vector>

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

  // Plays the clip from its start, cutting off what the main sound played; nothing without a
  // clip. One-shots go on.
  void Play();
  // Plays `oneShot` once over whatever the source plays; nothing for no clip.
  void PlayOneShot(res::AudioClip* oneShot, float volumeScale = 1);
  // Stops the main sound and every one-shot.
  void Stop();
  void Pause();
  void UnPause();
  // True while the main sound or a one-shot plays (not while paused).
  bool isPlaying() const { return !paused_ && (playing_ || !voices_.empty()); }
  // Seconds into the main sound.
  float time() const { return time_; }
  int oneShotCount() const { return static_cast<int>(voices_.size()); }

  std::unique_ptr<Component> Clone() const override;

 protected:
  void Update() override;

 private:
  struct Voice {
    Ref<res::AudioClip> clip;
    float time = 0;
  };
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  std::vector<Voice> voices_;
};

}  // namespace engine
