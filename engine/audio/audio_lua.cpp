#include "engine/audio/audio_lua.h"

#include "engine/audio/audio_source.h"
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

}  // namespace engine
