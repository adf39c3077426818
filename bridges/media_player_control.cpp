/*
 * Forwards script calls to one video player and reports the end of a video through the callback
 * ac. Calls go through Player(), which throws when no player is set, while Start attaches a
 * listener that leads to OnPlayerEvent.
 */
#include "bridges/media_player_control.h"

#include <stdexcept>

#include "engine/io/log.h"

engine::MediaPlayer& MediaPlayerControl::Player() {
  engine::MediaPlayer* p = mediaPlayer.get();
  if (!p) throw std::runtime_error("MediaPlayerControl: mediaPlayer is not set");
  return *p;
}

void MediaPlayerControl::Start() {
  engine::MediaPlayer* p = mediaPlayer.get();
  // The listener is attached only here, so mediaPlayer has to be set before Start for the end of a
  // video to be reported.
  if (!p) return;
  // A weak handle: the player may outlive this component.
  engine::Ref<MediaPlayerControl> self(this);
  p->AddListener([self](engine::MediaPlayer*, engine::MediaPlayer::EventType e, int) {
    if (MediaPlayerControl* c = self.get()) c->OnPlayerEvent(e);
  });
}

void MediaPlayerControl::OnPlayerEvent(engine::MediaPlayer::EventType e) {
  // Other player events are dropped.
  if (e != engine::MediaPlayer::EventType::FinishedPlaying) return;
  if (ac) {
    const Action call = ac;  // the callback may replace itself
    call();
  } else {
    engine::Log::Error("没循环的视频，也没给回调？？？");
  }
}

void MediaPlayerControl::SetMediaPlayerPath(const std::string& paths) { Player().OpenVideoFromFile(paths, false); }
void MediaPlayerControl::Play() { Player().Play(); }
void MediaPlayerControl::Stop() { Player().Stop(); }
void MediaPlayerControl::MuteAudio(bool mute) { Player().MuteAudio(mute); }
// Milliseconds, not seconds: a video of 90.5 seconds gives 90500.
float MediaPlayerControl::GetVideoLength() { return static_cast<float>(Player().GetDurationMs()); }
float MediaPlayerControl::GetCurrentTime() { return static_cast<float>(Player().GetCurrentTimeMs()); }
void MediaPlayerControl::Seek(float seekTime) { Player().Seek(seekTime); }
// The rate arrives as an integer, so 2 becomes 2.0 and fractions cannot be asked for.
void MediaPlayerControl::UpdateSpeed(int32_t speed) { Player().SetPlaybackRate(static_cast<float>(speed)); }

void MediaPlayerControl::SetDefaultTexTure(engine::res::Texture* tex) {
  engine::MediaDisplay* d = uiDisplay.get();
  if (!d) throw std::runtime_error("MediaPlayerControl: uiDisplay is not set");
  d->_defaultTexture = engine::Ref<engine::res::Texture>(tex);
}
