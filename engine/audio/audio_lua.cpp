#include "engine/audio/audio_lua.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/media_player.h"
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"

namespace engine {

void RegisterAudioSourceLua(engine::lua::Registry& r) {
  r.Class<AudioSource>("AudioSource")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<AudioSource>())
      .Property("clip", [](AudioSource& a) { return a.clip.get(); },
                [](AudioSource& a, res::AudioClip* c) { a.clip = Ref<res::AudioClip>(c); })
      .Field("mute", &AudioSource::mute)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time)
      .Method("Play", &AudioSource::Play)
      .Overloads("PlayOneShot", [](AudioSource& a, res::AudioClip* c) { a.PlayOneShot(c); }, &AudioSource::PlayOneShot)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
}

void RegisterMediaPlayerLua(engine::lua::Registry& r) {
  r.Class<MediaPlayer>("MediaPlayer")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<MediaPlayer>())
      .Field("m_Loop", &MediaPlayer::m_Loop);
  r.Class<MediaDisplay>("MediaDisplay")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<MediaDisplay>())
      .Property("_mediaPlayer", [](MediaDisplay& d) { return d._mediaPlayer.get(); },
                [](MediaDisplay& d, MediaPlayer* p) { d._mediaPlayer = Ref<MediaPlayer>(p); })
      .Property("_defaultTexture", [](MediaDisplay& d) { return d._defaultTexture.get(); },
                [](MediaDisplay& d, res::Texture* t) { d._defaultTexture = Ref<res::Texture>(t); });
}

}  // namespace engine
