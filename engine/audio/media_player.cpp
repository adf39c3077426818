/*
 * Simulates a video by a position in milliseconds. Opening looks the length up in a table shared
 * by all players, Play and Update move the position, and listeners hear of each step through
 * Raise. State is set before an event is raised, so a listener reads the new values.
 */
#include "engine/audio/media_player.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace engine {

namespace {
std::map<std::string, double>& Lengths() {
  static std::map<std::string, double> lengths;
  return lengths;
}
}  // namespace

void MediaPlayer::SetVideoLength(const std::string& path, double ms) { Lengths()[path] = ms; }
void MediaPlayer::ClearVideoLengths() { Lengths().clear(); }

bool MediaPlayer::OpenVideoFromFile(const std::string& path, bool autoPlay) {
  // Reset before the lookup, so a failed open also ends the previous video.
  playing_ = false;
  position_ms_ = 0;
  path_ = path;
  const auto it = Lengths().find(path);
  if (it == Lengths().end()) {
    opened_ = false;
    duration_ms_ = 0;
    Raise(EventType::Error, 1);
    return false;
  }
  opened_ = true;
  duration_ms_ = std::max(0.0, it->second);
  Raise(EventType::MetaDataReady);
  Raise(EventType::ReadyToPlay);
  if (autoPlay) Play();
  return true;
}

void MediaPlayer::Play() {
  if (!opened_) return;
  if (position_ms_ >= duration_ms_) position_ms_ = 0;  // played to the end: start again
  playing_ = true;
  Raise(EventType::Started);
}

void MediaPlayer::Stop() { playing_ = false; }

void MediaPlayer::Seek(double ms) { position_ms_ = std::clamp(ms, 0.0, duration_ms_); }

void MediaPlayer::Update() {
  if (!playing_) return;
  position_ms_ += Runtime::Get().time().unscaledDeltaTime() * 1000.0 * rate_;
  // A negative rate runs backwards and is held at the start.
  if (position_ms_ < 0) position_ms_ = 0;
  if (position_ms_ < duration_ms_) return;
  // Whole lengths are taken off, so 2300 ms in a 1000 ms video becomes 300. A zero length is kept
  // out because the subtraction would never end.
  if (m_Loop && duration_ms_ > 0) {
    while (position_ms_ >= duration_ms_) position_ms_ -= duration_ms_;
    return;
  }
  position_ms_ = duration_ms_;
  playing_ = false;
  Raise(EventType::FinishedPlaying);
}

void MediaPlayer::Raise(EventType e, int errorCode) {
  const auto listeners = listeners_;  // a listener may add another
  for (const auto& fn : listeners) fn(this, e, errorCode);
}

}  // namespace engine
