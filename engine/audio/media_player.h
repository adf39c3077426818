#pragma once
// The video plug-in's player: opens a file or URL whose length comes from a registry (nothing is
// decoded), keeps its position in milliseconds advancing with unscaled time × rate while playing,
// and raises its events to the listeners; FinishedPlaying once when a non-looping video passes
// its end. Its display shows a default texture while there is no frame.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/res/assets.h"

namespace engine {

class MediaPlayer : public Behaviour {
 public:
  enum class EventType { MetaDataReady, ReadyToPlay, Started, FinishedPlaying, Closing, Error };
  using Listener = std::function<void(MediaPlayer*, EventType, int errorCode)>;

  // Lengths of the videos that can be opened, by path or URL; an unknown one fails to open.
  static void SetVideoLength(const std::string& path, double ms);
  static void ClearVideoLengths();

  bool m_Loop = false;

  // Opens without starting unless asked; an unknown video raises Error (code 1) and stays closed.
  bool OpenVideoFromFile(const std::string& path, bool autoPlay = false);
  void Play();
  void Stop();  // pauses at the current position
  void MuteAudio(bool mute) { muted_ = mute; }
  bool IsMuted() const { return muted_; }
  bool IsPlaying() const { return playing_; }
  const std::string& path() const { return path_; }

  double GetDurationMs() const { return duration_ms_; }
  double GetCurrentTimeMs() const { return position_ms_; }
  // Clamped to 0 .. the length.
  void Seek(double ms);
  void SetPlaybackRate(float rate) { rate_ = rate; }
  float GetPlaybackRate() const { return rate_; }

  void AddListener(Listener fn) { listeners_.push_back(std::move(fn)); }

 protected:
  void Update() override;

 private:
  void Raise(EventType e, int errorCode = 0);
  std::string path_;
  bool opened_ = false;
  bool playing_ = false;
  bool muted_ = false;
  double duration_ms_ = 0;
  double position_ms_ = 0;
  float rate_ = 1;
  std::vector<Listener> listeners_;
};

// Shows the player's frames; without one it shows its default texture.
class MediaDisplay : public Behaviour {
 public:
  Ref<MediaPlayer> _mediaPlayer;
  Ref<res::Texture> _defaultTexture;
};

}  // namespace engine
