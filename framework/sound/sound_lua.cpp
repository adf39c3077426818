/*
 * Binds the sound manager to the script registry under its C++ method names. The calls go straight
 * to the manager's methods, so scripts and C++ share the same channels and clip cache.
 */
#include "framework/sound/sound_lua.h"

#include "engine/lua/bind.h"
#include "framework/sound/sound_manager.h"

namespace framework {

void RegisterSoundManagerLua(engine::lua::Registry& r) {
  using S = SoundManager;
  // PlayBackMusic has three forms, told apart by the number of arguments. The name alone starts a
  // built-in clip; with a flag, true plays a loaded clip and false stops the music; a third
  // argument of true plays the clip without looping.
  r.Class<S>("SoundManager")
      .Base<Manager>()
      .Field("isClickBtn", &S::isClickBtn)
      .Method("LoadAudioClip", &S::LoadAudioClip)
      .Overloads("PlayBackMusic", static_cast<void (S::*)(const std::string&)>(&S::PlayBackMusic),
                 static_cast<void (S::*)(const std::string&, bool)>(&S::PlayBackMusic),
                 static_cast<void (S::*)(const std::string&, bool, bool)>(&S::PlayBackMusic))
      .Method("PlayEffect", &S::PlayEffect)
      .Method("PlayEffectSingle", &S::PlayEffectSingle)
      .Method("PlayLoopAudio", &S::PlayLoopAudio)
      .Method("StopEffect", &S::StopEffect)
      .Method("PlayEffectMul", &S::PlayEffectMul)
      .Method("GetNotPlayAudioSource", &S::GetNotPlayAudioSource)
      .Method("Release", &S::Release)
      .Method("ReleaseSingle", &S::ReleaseSingle)
      .Method("SetBackMusicVolume", &S::SetBackMusicVolume)
      .Method("SetEffectVolume", &S::SetEffectVolume)
      .Method("GetBackMusicMute", &S::GetBackMusicMute)
      .Method("SetBackMusicMute", &S::SetBackMusicMute)
      .Method("GetEffectMute", &S::GetEffectMute)
      .Method("SetEffectMute", &S::SetEffectMute)
      .Method("PauseBgm", &S::PauseBgm)
      .Method("UnPauseBgm", &S::UnPauseBgm);
}

}  // namespace framework
