/*
 * Binds the audio source, the media player with its display, and the video player to scripts.
 * Properties that refer to engine objects give scripts a plain pointer and wrap what they receive
 * in a Ref. The video player's callbacks are std::function members, so a script delegate is stored
 * inside a Slot by WriteSlot and recovered from it by ReadSlot. The delegate signatures are named
 * in a separate step, RegisterVideoDelegateTypes.
 */
#include "engine/audio/audio_lua.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/media_player.h"
#include "engine/audio/video_player.h"
#include "engine/lua/delegate.h"
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"

namespace engine {

void RegisterAudioSourceLua(engine::lua::Registry& r) {
  // Assigning clip changes only the reference: a main sound that is playing keeps its time and is
  // measured against the new clip's length from the next update. The short PlayOneShot overload
  // uses the default volume scale.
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

namespace {
using PlayerEvent = void(VideoPlayer*);
using ErrorEvent = void(VideoPlayer*, std::string);
using TimeEvent = void(VideoPlayer*, double);
using FrameEvent = void(VideoPlayer*, int64_t);

// A script delegate in one of the player's slots, readable back from the slot.
template <class S>
struct Slot {
  // A named type and not a lambda, so that ReadSlot can ask the std::function for exactly this
  // type.
  lua::Delegate<S> d;
  template <class... A>
  void operator()(A... a) const { d(a...); }
};
// target() gives null when the function is empty or holds something else, so a callback installed
// from C++ reads back as an empty delegate.
template <class S, class F>
lua::Delegate<S> ReadSlot(const F& f) {
  const auto* s = f.template target<Slot<S>>();
  return s ? s->d : lua::Delegate<S>();
}
// An empty delegate must clear the slot itself. Wrapped in a Slot it would make the std::function
// non-empty, and the player's test before each call would pass with nothing to call.
template <class S, class F>
void WriteSlot(F& f, lua::Delegate<S> d) {
  if (d) f = Slot<S>{std::move(d)};
  else f = nullptr;
}
}  // namespace

void RegisterVideoPlayerLua(engine::lua::Registry& r) {
  using V = VideoPlayer;
  // Frame numbers cross as doubles, which hold whole numbers exactly up to 2^53. The frameCount
  // setter turns negative values and NaN into 0 before the unsigned conversion, which is undefined
  // for them, and cuts fractions: 24.9 becomes 24. Setting frame goes through set_frame, so a
  // script that jumps to the end of a playing clip has its loopPointReached callback run inside
  // the assignment.
  r.Class<V>("VideoPlayer")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<V>())
      .Property("frameCount", [](V& v) { return static_cast<double>(v.clip.frameCount); },
                [](V& v, double n) { v.clip.frameCount = n > 0 ? static_cast<uint64_t>(n) : 0; })
      .Property("frameRate", [](V& v) { return v.clip.frameRate; }, [](V& v, double f) { v.clip.frameRate = f; })
      .Field("playOnAwake", &V::playOnAwake)
      .Field("isLooping", &V::isLooping)
      .Field("playbackSpeed", &V::playbackSpeed)
      .Field("sendFrameReadyEvents", &V::sendFrameReadyEvents)
      .Property("isPlaying", &V::isPlaying)
      .Property("isPrepared", &V::isPrepared)
      .Property("time", &V::time)
      .Property("length", &V::length)
      .Property("frame", [](V& v) { return static_cast<double>(v.frame()); },
                [](V& v, double f) { v.set_frame(static_cast<int64_t>(f)); })
      .Method("Play", &V::Play)
      .Method("Pause", &V::Pause)
      .Method("Stop", &V::Stop)
      .Method("Prepare", &V::Prepare)
      .Property("loopPointReached", [](V& v) { return ReadSlot<PlayerEvent>(v.loopPointReached); },
                [](V& v, lua::Delegate<PlayerEvent> d) { WriteSlot(v.loopPointReached, std::move(d)); })
      .Property("started", [](V& v) { return ReadSlot<PlayerEvent>(v.started); },
                [](V& v, lua::Delegate<PlayerEvent> d) { WriteSlot(v.started, std::move(d)); })
      .Property("prepareCompleted", [](V& v) { return ReadSlot<PlayerEvent>(v.prepareCompleted); },
                [](V& v, lua::Delegate<PlayerEvent> d) { WriteSlot(v.prepareCompleted, std::move(d)); })
      .Property("frameReady", [](V& v) { return ReadSlot<FrameEvent>(v.frameReady); },
                [](V& v, lua::Delegate<FrameEvent> d) { WriteSlot(v.frameReady, std::move(d)); });
  // These constructors live in a module named like the class, apart from the class declaration
  // above.
  r.Module("VideoPlayer", [](engine::lua::Registry& m) {
    lua::DelegateCtor<PlayerEvent>(m, "EventHandler");
    lua::DelegateCtor<ErrorEvent>(m, "ErrorEventHandler");
    lua::DelegateCtor<TimeEvent>(m, "TimeEventHandler");
    lua::DelegateCtor<FrameEvent>(m, "FrameReadyEventHandler");
  });
}

// The table is looked up by signature type, so each type is registered only if it has no entry
// yet. A repeated call changes nothing, and a name given earlier to the same signature stays.
void RegisterVideoDelegateTypes(const std::string& videoModule) {
  using Table = lua::DelegateFactory;
  // With "Video" as the module, the first name becomes "Video.VideoPlayer.EventHandler".
  const std::string prefix = videoModule + ".VideoPlayer.";
  if (!Table::Find(typeid(PlayerEvent))) Table::Register<PlayerEvent>(prefix + "EventHandler");
  if (!Table::Find(typeid(ErrorEvent))) Table::Register<ErrorEvent>(prefix + "ErrorEventHandler");
  if (!Table::Find(typeid(TimeEvent))) Table::Register<TimeEvent>(prefix + "TimeEventHandler");
  if (!Table::Find(typeid(FrameEvent))) Table::Register<FrameEvent>(prefix + "FrameReadyEventHandler");
}

}  // namespace engine
