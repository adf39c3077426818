#pragma once
// Lets the scripts drive one video player: open, play, stop, mute, read the length and position
// (milliseconds), seek, change the rate, show a default picture and hear when a video ended.

#include <cstdint>
#include <string>

#include "engine/audio/media_player.h"
#include "engine/core/behaviour.h"
#include "engine/lua/delegate.h"

class MediaPlayerControl : public engine::Behaviour {
 public:
  using Action = engine::lua::Delegate<void()>;

  engine::Ref<engine::MediaPlayer> mediaPlayer;
  Action ac;
  engine::Ref<engine::MediaDisplay> uiDisplay;

  // Each fails with an error when mediaPlayer is not set.
  void SetMediaPlayerPath(const std::string& paths);
  void Play();
  void Stop();
  void MuteAudio(bool mute);
  float GetVideoLength();
  float GetCurrentTime();
  void Seek(float seekTime);
  void UpdateSpeed(int32_t speed);
  void SendCompleteFunc(Action callback) { ac = std::move(callback); }
  // Fails with an error when uiDisplay is not set.
  void SetDefaultTexTure(engine::res::Texture* tex);

 protected:
  void Start() override;

 private:
  engine::MediaPlayer& Player();
  void OnPlayerEvent(engine::MediaPlayer::EventType e);
};
