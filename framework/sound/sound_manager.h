#pragma once
// The registry manager "SoundManager": a music channel, an effect channel with extra effect
// sources added when every source is busy, and one loop channel, over clips loaded from bundles
// and kept in a cache by resource path.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/res/assets.h"
#include "framework/core/base.h"
#include "framework/startup/main_root.h"

namespace framework {

class SoundManager : public Manager, public ClickSoundHost {
 public:
  using AudioClip = engine::res::AudioClip;
  using AudioSource = engine::AudioSource;

  // Built-in clips by path ("loadingBgm"); set by the host before the manager wakes.
  static inline std::function<AudioClip*(const std::string&)> BuiltinClip;

  engine::Ref<AudioSource> backMusicAudio;
  engine::Ref<AudioSource> effectAudio;
  engine::Ref<AudioSource> loopAudio;
  std::vector<engine::Ref<AudioSource>> mAudioSources;  // effectAudio first; never shrinks
  std::map<std::string, engine::Ref<AudioClip>> sounds;
  bool isClickBtn = false;

  // The typed load of a clip from the bundles (null, after its error line, when missing);
  // defaults to the ResourceManager of the registry.
  std::function<AudioClip*(const std::string&)> loadClip;
  // Frees what is no longer referenced after the music stops; defaults to Util.ClearMemory.
  std::function<void()> clearMemory;

  AudioClip* LoadAudioClip(const std::string& path);
  bool Add(const std::string& key, AudioClip* clip);
  AudioClip* Get(const std::string& key) const;

  void PlayBackMusic(const std::string& path);
  void PlayBackMusic(const std::string& name, bool canPlay);
  void PlayBackMusic(const std::string& name, bool canPlay, bool notLoop);
  void PlayEffect(const std::string& name);
  void PlayEffectSingle(const std::string& name);
  void PlayLoopAudio(const std::string& name, float speed, bool isLoop);
  void StopEffect();
  void PlayEffectMul(const std::string& name, bool isplayonce, float volume);
  AudioSource* GetNotPlayAudioSource();
  AudioSource* FindAudioSource(const std::string& clipName);
  void Release();
  void ReleaseSingle(const std::string& clip_name);

  void SetBackMusicVolume(float value);
  void SetEffectVolume(float value);
  bool GetBackMusicMute();
  void SetBackMusicMute(bool mute);
  bool GetEffectMute();
  void SetEffectMute(bool mute);
  void PauseBgm();
  void UnPauseBgm();

  bool ClickPlayedByButton() const override { return isClickBtn; }
  void ClearClickPlayedByButton() override { isClickBtn = false; }
  AudioSource* IdleEffectSource() override { return GetNotPlayAudioSource(); }
  AudioClip* ClickClip(const std::string& name) override { return name.empty() ? nullptr : LoadAudioClip(name); }

 protected:
  void Awake() override;

 private:
  AudioSource* Channel(engine::Ref<AudioSource>& field, const char* name);
};

}  // namespace framework
