/*
 * Plays music, effects and looped audio through three channels that Awake makes as child objects
 * where they are missing, and overlapping effects through a pool of sources that grows on demand.
 * Clips come from LoadAudioClip, which caches them by path, except for the one-argument
 * PlayBackMusic, which asks BuiltinClip. The effect channel that Awake makes also joins the pool,
 * so pool calls may use it and Release empties it too.
 */
#include "framework/sound/sound_manager.h"

#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/res/bundle_names.h"
#include "framework/resource/resource_manager.h"
#include "framework/util_scene/util_scene.h"

namespace framework {

using engine::Ref;

namespace {
// The asset name a resource path loads: its file name without the extension.
std::string AssetNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return engine::res::AssetStem(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

// Fills the field only when it is empty, so a source assigned earlier is kept and a second call
// makes no second object.
SoundManager::AudioSource* SoundManager::Channel(Ref<AudioSource>& field, const char* name) {
  if (!field) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform()->SetParent(transform(), false);
    field = Ref<AudioSource>(o->AddComponent<AudioSource>());
  }
  return field.get();
}

void SoundManager::Awake() {
  if (!loadClip)
    loadClip = [this](const std::string& path) -> AudioClip* {
      ResourceManager* res = ResMgr();
      if (!res) {
        engine::Log::Error("SoundManager: no ResourceManager to load " + path);
        return nullptr;
      }
      return res->LoadAsset<AudioClip>(path);
    };
  if (!clearMemory) clearMemory = [] { Util::ClearMemory(); };
  // Noted before Channel fills the field: the loading music starts only when the music channel is
  // made here.
  const bool makeMusic = !backMusicAudio;
  Channel(backMusicAudio, "backMusicAudio");
  if (makeMusic) PlayBackMusic(std::string("loadingBgm"));
  if (!effectAudio) {
    Channel(effectAudio, "effectAudio");
    mAudioSources.push_back(effectAudio);
  }
  Channel(loopAudio, "loopAudio");
}

bool SoundManager::Add(const std::string& key, AudioClip* clip) {
  // A failed load is not cached, so the next request tries again; a key already present keeps its
  // clip.
  if (!clip || sounds.count(key)) return false;
  sounds.emplace(key, Ref<AudioClip>(clip));
  return true;
}

SoundManager::AudioClip* SoundManager::Get(const std::string& key) const {
  auto it = sounds.find(key);
  return it == sounds.end() ? nullptr : it->second.get();
}

SoundManager::AudioClip* SoundManager::LoadAudioClip(const std::string& path) {
  if (AudioClip* cached = Get(path)) return cached;
  AudioClip* clip = loadClip ? loadClip(path) : nullptr;
  Add(path, clip);
  return clip;
}

void SoundManager::PlayBackMusic(const std::string& path) {
  AudioSource* music = backMusicAudio.get();
  if (!music) return;
  music->loop = true;
  // This form bypasses the cache and has no test for the same music, so each call starts it again.
  AudioClip* clip = BuiltinClip ? BuiltinClip(path) : nullptr;
  music->clip = Ref<AudioClip>(clip);
  music->Play();
}

void SoundManager::PlayBackMusic(const std::string& name, bool canPlay) { PlayBackMusic(name, canPlay, false); }

void SoundManager::PlayBackMusic(const std::string& name, bool canPlay, bool notLoop) {
  AudioSource* music = backMusicAudio.get();
  if (!music) return;
  // The same music only when the playing clip is the asset this path loads.
  const AudioClip* current = music->clip.get();
  const bool same = current && current->name() == AssetNameOf(name);
  if (canPlay) {
    // The early return leaves the channel as it is: the music does not restart, a different
    // notLoop is not applied, and a paused clip stays paused until UnPauseBgm.
    if (same) return;
    music->loop = !notLoop;
    music->clip = Ref<AudioClip>(LoadAudioClip(name));
    music->Play();
    return;
  }
  music->Stop();
  // With the clip gone the next request for the same music no longer counts as the same and plays.
  // The name is not used when stopping.
  music->clip = nullptr;
  if (clearMemory) clearMemory();
}

void SoundManager::PlayEffect(const std::string& name) {
  AudioSource* effect = effectAudio.get();
  if (!effect) return;
  effect->loop = false;
  effect->PlayOneShot(LoadAudioClip(name));
}

void SoundManager::PlayEffectSingle(const std::string& name) {
  // Set before the channel is checked, so the flag is raised even when there is nothing to play
  // on.
  isClickBtn = true;
  AudioSource* effect = effectAudio.get();
  if (!effect) return;
  effect->loop = false;
  effect->clip = Ref<AudioClip>(LoadAudioClip(name));
  effect->Play();
}

void SoundManager::PlayLoopAudio(const std::string& name, float speed, bool isLoop) {
  AudioSource* loop = loopAudio.get();
  if (!loop) return;
  // The speed is applied as pitch. Pitch and loop stay on the channel until the next call sets
  // both again.
  loop->pitch = speed;
  loop->loop = isLoop;
  loop->clip = Ref<AudioClip>(LoadAudioClip(name));
  loop->Play();
}

// Sources added to the pool for PlayEffectMul are not stopped here.
void SoundManager::StopEffect() {
  if (AudioSource* e = effectAudio.get()) e->Stop();
  if (AudioSource* l = loopAudio.get()) l->Stop();
}

SoundManager::AudioSource* SoundManager::FindAudioSource(const std::string& clipName) {
  for (const Ref<AudioSource>& s : mAudioSources)
    if (AudioSource* src = s.get())
      if (const AudioClip* c = src->clip.get(); c && c->name() == clipName) return src;
  return nullptr;
}

SoundManager::AudioSource* SoundManager::GetNotPlayAudioSource() {
  // An idle source is reused first, and one is added only when all are playing: with three busy
  // sources the next call makes a fourth. It goes on the effect channel's object, or on the
  // manager's own if there is no such channel.
  for (const Ref<AudioSource>& s : mAudioSources)
    if (AudioSource* src = s.get(); src && !src->isPlaying()) return src;
  engine::SceneObject* host = effectAudio ? effectAudio->sceneObject() : sceneObject();
  AudioSource* added = host->AddComponent<AudioSource>();
  mAudioSources.emplace_back(added);
  return added;
}

void SoundManager::PlayEffectMul(const std::string& name, bool isplayonce, float volume) {
  if (isplayonce)
    if (AudioSource* s = FindAudioSource(name); s && s->isPlaying()) return;
  AudioSource* src = GetNotPlayAudioSource();
  AudioClip* clip = LoadAudioClip(name);
  src->clip = Ref<AudioClip>(clip);
  src->volume = volume;
  // A failed load has by now emptied the source's clip, so the source holds no earlier sound.
  if (!clip) return;
  // FindAudioSource and ReleaseSingle compare clip names, so the clip takes the name it was
  // requested by. If "sound/hit" loads as "hit", the new name lets a later call with isplayonce
  // find it still playing.
  clip->set_name(name);
  src->Play();
}

// Only the pool's sources lose their clips. The cache in sounds keeps its entries, and the music
// and loop channels are not touched.
void SoundManager::Release() {
  for (const Ref<AudioSource>& s : mAudioSources)
    if (AudioSource* src = s.get(); src && src->clip) src->clip = nullptr;
}

// The name must match the clip's own name, which after PlayEffectMul is the full name passed
// there.
void SoundManager::ReleaseSingle(const std::string& clip_name) {
  for (const Ref<AudioSource>& s : mAudioSources)
    if (AudioSource* src = s.get())
      if (const AudioClip* c = src->clip.get(); c && c->name() == clip_name) src->clip = nullptr;
}

void SoundManager::SetBackMusicVolume(float value) {
  if (AudioSource* m = backMusicAudio.get()) m->volume = value;
}

// Sources added to the pool are not reached; they take their volume from each PlayEffectMul call.
void SoundManager::SetEffectVolume(float value) {
  if (AudioSource* e = effectAudio.get()) e->volume = value;
  if (AudioSource* l = loopAudio.get()) l->volume = value;
}

// A missing channel reads as not muted, and setting the mute then has no effect.
bool SoundManager::GetBackMusicMute() { return backMusicAudio && backMusicAudio->mute; }
void SoundManager::SetBackMusicMute(bool mute) {
  if (AudioSource* m = backMusicAudio.get()) m->mute = mute;
}
bool SoundManager::GetEffectMute() { return effectAudio && effectAudio->mute; }
// Mutes the effect channel alone; the loop channel and added pool sources keep their own setting.
void SoundManager::SetEffectMute(bool mute) {
  if (AudioSource* e = effectAudio.get()) e->mute = mute;
}

void SoundManager::PauseBgm() {
  if (AudioSource* m = backMusicAudio.get()) m->Pause();
}
void SoundManager::UnPauseBgm() {
  if (AudioSource* m = backMusicAudio.get()) m->UnPause();
}

}  // namespace framework
