// SoundManager on the frame-stepping fixture: its channels, the music rule, one-shots over a
// loop, pitch and loop flags, the effect-source list, the clip cache and the script surface.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/audio/audio_lua.h"
#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"
#include "engine/res/res_lua.h"
#include "framework/core/core_lua.h"
#include "framework/sound/sound_lua.h"
#include "framework/sound/sound_manager.h"

namespace framework {
namespace {

using engine::AudioSource;
using engine::res::AudioClip;

// Fixture that stands in for the game's asset loading. clips_ owns the clips and is the only place
// the injected loader looks, so a path that was not added behaves as a missing asset. loads counts
// loader calls per path, which is how the tests tell a cached answer from a fresh load. Time moves
// only when a test steps rt.
class SoundTest : public ::testing::Test {
 protected:
  // The order matters. The component wakes inside AddComponent and starts the loading music there,
  // so the clips and BuiltinClip must be in place first. loadClip and clearMemory belong to the
  // instance and can only be set once it exists.
  SoundTest() {
    // Paths as the scripts give them; each loads the asset named after its file.
    for (auto [path, len] : {std::pair<const char*, float>{"loadingBgm", 2}, {"Sound/bgm.mp3", 2},
                             {"Sound/bgm_boss.mp3", 2}, {"Sound/hit.wav", 0.5f}, {"Sound/reel.wav", 1},
                             {"Sound/coin.wav", 0.5f}})
      AddClip(path, len);
    // A static hook that captures this fixture. It answers for one name only, and gives null for
    // other paths.
    SoundManager::BuiltinClip = [this](const std::string& p) { return p == "loadingBgm" ? clips_["loadingBgm"].get() : nullptr; };
    sm = engine::SceneObject::Create("GameManager")->AddComponent<SoundManager>();
    sm->loadClip = [this](const std::string& p) -> AudioClip* {
      // Counted before the lookup, so failed attempts show up in loads too.
      ++loads[p];
      auto it = clips_.find(p);
      // A destroyed clip object is still in the map until AddClip replaces it, so it has to be
      // treated as missing here.
      if (it == clips_.end() || it->second->IsDestroyed()) {
        engine::Log::Error("no clip " + p);
        return nullptr;
      }
      return it->second.get();
    };
    sm->clearMemory = [this] { ++clearMemoryCalls; };
  }
  // BuiltinClip outlives the fixture and its lambda holds this. Left set, it would point at a dead
  // object in the next test.
  ~SoundTest() override { SoundManager::BuiltinClip = nullptr; }
  // Stores a clip under its full path but names it after the bare file, so "Sound/bgm_boss.mp3"
  // gives "bgm_boss". Adding a path again frees the clip held before, so older pointers to that
  // one must not be used afterwards.
  AudioClip* AddClip(const std::string& path, float length) {
    auto c = std::make_unique<AudioClip>();
    const size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Without a dot, find gives npos and substr keeps the whole text, which is how "loadingBgm"
    // stays as it is.
    c->set_name(file.substr(0, file.find('.')));
    c->length = length;
    AudioClip* raw = c.get();
    clips_[path] = std::move(c);
    return raw;
  }
  AudioSource& music() { return *sm->backMusicAudio; }
  AudioSource& effect() { return *sm->effectAudio; }
  AudioSource& loop() { return *sm->loopAudio; }

  engine::TestRuntime rt;
  std::map<std::string, std::unique_ptr<AudioClip>> clips_;
  std::map<std::string, int> loads;
  int clearMemoryCalls = 0;
  SoundManager* sm = nullptr;
};

TEST_F(SoundTest, WakeMakesThreeChannelsAndPlaysTheLoadingMusic) {
  for (const char* name : {"backMusicAudio", "effectAudio", "loopAudio"}) {
    engine::Transform* t = sm->transform()->Find(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_NE(t->sceneObject()->GetComponent<AudioSource>(), nullptr) << name;
  }
  // Of the three channels, the list of effect sources starts with the effect channel alone.
  ASSERT_EQ(sm->mAudioSources.size(), 1u);
  EXPECT_EQ(sm->mAudioSources[0].get(), &effect());
  EXPECT_EQ(music().clip->name(), "loadingBgm");
  EXPECT_TRUE(music().loop && music().isPlaying());
  // The loading clip lasts two seconds, so playing on after three needs the loop flag to work.
  rt.StepSeconds(3);
  EXPECT_TRUE(music().isPlaying());  // looped
  EXPECT_FALSE(effect().isPlaying() || loop().isPlaying());
}

// Asking for the clip that is already set must leave the channel exactly as it is, even when
// paused or stopped. A different clip starts from the beginning.
TEST_F(SoundTest, MusicSwitchesOnlyForAnotherClip) {
  sm->PlayBackMusic("Sound/bgm.mp3", true);
  rt.StepSeconds(0.5);
  const float played = music().time();
  EXPECT_GT(played, 0.4f);
  struct Case {
    const char* what;
    std::function<void()> before;
    bool playingAfter;
  };
  // The cases run in turn on one channel and build on each other: the stop is applied to music
  // that is already paused.
  const Case cases[] = {
      {"playing", [] {}, true},
      {"paused", [this] { sm->PauseBgm(); }, false},
      {"stopped", [this] { music().Stop(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // Read after the case's own action, because that action may move the position. Only the
    // PlayBackMusic call below is under test.
    const float t = music().time();
    sm->PlayBackMusic("Sound/bgm.mp3", true);
    EXPECT_EQ(music().isPlaying(), c.playingAfter);
    EXPECT_EQ(music().time(), t);  // not restarted
  }
  // A clip whose name is only part of the path is another clip: the boss music starts.
  sm->PlayBackMusic("Sound/bgm_boss.mp3", true, true);
  EXPECT_EQ(music().clip->name(), "bgm_boss");
  EXPECT_TRUE(music().isPlaying());
  EXPECT_FALSE(music().loop);
  // The boss clip lasts two seconds and the third argument turned looping off, so 2.5 seconds is
  // past its end.
  rt.StepSeconds(2.5);
  EXPECT_FALSE(music().isPlaying());  // one pass
  sm->PlayBackMusic("Sound/bgm.mp3", true);
  EXPECT_TRUE(music().loop);
  // With false as the second argument the same path stops the music and lets go of the clip,
  // instead of being ignored as a repeat.
  sm->PlayBackMusic("Sound/bgm.mp3", false);
  EXPECT_FALSE(music().isPlaying());
  EXPECT_EQ(music().clip.get(), nullptr);
  // The count covers the whole test, so the earlier switches and this stop together made a single
  // call.
  EXPECT_EQ(clearMemoryCalls, 1);
}

// Each hit lasts 0.5 s. The first starts at 0 and the second at 0.25, so at 0.55 one is left and
// at 0.85 none, while the looping reel on its own channel is not disturbed.
TEST_F(SoundTest, OneShotsOverlapOverAPlayingLoop) {
  sm->PlayLoopAudio("Sound/reel.wav", 1, true);
  rt.Step();
  sm->PlayEffect("Sound/hit.wav");
  rt.StepSeconds(0.25);
  sm->PlayEffect("Sound/hit.wav");
  EXPECT_EQ(effect().oneShotCount(), 2);
  EXPECT_TRUE(effect().isPlaying());
  rt.StepSeconds(0.3);  // the first ends, the second plays on
  EXPECT_EQ(effect().oneShotCount(), 1);
  rt.StepSeconds(0.3);
  EXPECT_FALSE(effect().isPlaying());
  EXPECT_TRUE(loop().isPlaying());
  // A single effect replaces the clip and sets the click flag.
  sm->isClickBtn = false;
  sm->PlayEffectSingle("Sound/hit.wav");
  rt.StepSeconds(0.2);
  sm->PlayEffectSingle("Sound/coin.wav");
  EXPECT_TRUE(sm->isClickBtn);
  EXPECT_EQ(effect().clip->name(), "coin");
  // The hit had already run for 0.2 s. A position near zero shows that the coin started from its
  // beginning and did not take over the old position.
  EXPECT_LT(effect().time(), 0.05f);
  EXPECT_FALSE(effect().loop);
  // StopEffect reaches the loop channel as well. The reel loops, so it would not have ended by
  // itself.
  sm->StopEffect();
  EXPECT_FALSE(effect().isPlaying() || loop().isPlaying());
}

// Pitch scales how long the one-second clip lasts: at speed 2 it ends after 0.5 s, at 0.5 after 2
// s. The times sit just before and just after those ends. One manager runs the cases in turn, so
// each call has to replace the pitch and loop flag left by the one before.
TEST_F(SoundTest, PitchAndLoopFlagsOfTheLoopChannel) {
  struct Case {
    float speed;
    bool isLoop;
    double seconds;
    bool playing;
  };
  const Case cases[] = {
      {2, false, 0.45, true}, {2, false, 0.55, false}, {0.5, false, 1.9, true},
      {0.5, false, 2.1, false}, {2, true, 3.0, true},  {-1, false, 0.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.isLoop << " " << c.seconds);
    sm->PlayLoopAudio("Sound/reel.wav", c.speed, c.isLoop);  // a one-second clip
    EXPECT_EQ(loop().pitch, c.speed);
    EXPECT_EQ(loop().loop, c.isLoop);
    rt.StepSeconds(c.seconds);
    EXPECT_EQ(loop().isPlaying(), c.playing);
  }
}

TEST_F(SoundTest, ClipCacheKeepsLiveClipsAndRetriesFailures) {
  AudioClip* hit = sm->LoadAudioClip("Sound/hit.wav");
  EXPECT_EQ(sm->LoadAudioClip("Sound/hit.wav"), hit);
  // Two calls but one load: the second was answered from the cache.
  EXPECT_EQ(loads["Sound/hit.wav"], 1);
  // Emptied so that the count below covers just the first failed load.
  rt.log().Clear();
  EXPECT_EQ(sm->LoadAudioClip("Sound/none.wav"), nullptr);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 1u);
  EXPECT_EQ(sm->LoadAudioClip("Sound/none.wav"), nullptr);
  EXPECT_EQ(loads["Sound/none.wav"], 2);
  // A failure leaves no entry behind, which is why the second call reached the loader again.
  EXPECT_EQ(sm->sounds.count("Sound/none.wav"), 0u);
  // A clip destroyed with its bundle: the entry stays, every call loads again.
  engine::Object::DestroyImmediate(hit);
  // Gives the loader a live clip for the path, while the manager's own entry still refers to the
  // destroyed one.
  AudioClip* again = AddClip("Sound/hit.wav", 0.5f);
  EXPECT_EQ(sm->LoadAudioClip("Sound/hit.wav"), again);
  EXPECT_EQ(sm->LoadAudioClip("Sound/hit.wav"), again);
  // One load before the destruction and two after it: the reloaded clip does not take the place of
  // the dead entry.
  EXPECT_EQ(loads["Sound/hit.wav"], 3);
  // Add refuses a path that already has an entry, even a dead one, and Get gives null for it
  // because its clip is destroyed.
  EXPECT_FALSE(sm->Add("Sound/hit.wav", again));
  EXPECT_EQ(sm->Get("Sound/hit.wav"), nullptr);
  // Missing clips play nothing and keep the channels quiet.
  sm->PlayEffect("Sound/none.wav");
  sm->PlayLoopAudio("Sound/none.wav", 1, true);
  sm->PlayEffectMul("Sound/none.wav", false, 1);
  EXPECT_FALSE(effect().isPlaying() || loop().isPlaying());
}

// No time passes between the first five calls, so each finds the sources before it busy. The
// effect channel takes the hit and the four coins add one source each, which makes five.
TEST_F(SoundTest, ExtraEffectSourcesGrowWhenAllAreBusyAndAreReusedInOrder) {
  sm->PlayEffectMul("Sound/hit.wav", false, 0.5f);
  for (int i = 0; i < 4; ++i) sm->PlayEffectMul("Sound/coin.wav", false, 0.25f);
  ASSERT_EQ(sm->mAudioSources.size(), 5u);
  for (auto& s : sm->mAudioSources) EXPECT_EQ(s->sceneObject(), effect().sceneObject());
  EXPECT_EQ(sm->mAudioSources[4]->volume, 0.25f);
  EXPECT_EQ(sm->mAudioSources[4]->clip->name(), "Sound/coin.wav");  // the clip renamed to the path
  // Once: nothing while the first source holding that clip plays.
  sm->PlayEffectMul("Sound/hit.wav", true, 1);
  EXPECT_EQ(sm->mAudioSources.size(), 5u);
  // Without the once flag the same clip may overlap itself, so a sixth source is added.
  sm->PlayEffectMul("Sound/hit.wav", false, 1);
  EXPECT_EQ(sm->mAudioSources.size(), 6u);
  sm->StopEffect();  // stops the effect channel only
  EXPECT_FALSE(sm->mAudioSources[0]->isPlaying());
  EXPECT_TRUE(sm->mAudioSources[1]->isPlaying());
  // The search goes from the front of the list, so the effect channel just stopped is the first
  // idle one.
  EXPECT_EQ(sm->GetNotPlayAudioSource(), sm->mAudioSources[0].get());
  // Longer than both the hit and the coin, so the six sources are idle and the two reels reuse the
  // first two.
  rt.StepSeconds(0.6);
  sm->PlayEffectMul("Sound/reel.wav", false, 1);
  sm->PlayEffectMul("Sound/reel.wav", false, 1);
  EXPECT_EQ(sm->mAudioSources.size(), 6u);
  EXPECT_TRUE(sm->mAudioSources[0]->isPlaying() && sm->mAudioSources[1]->isPlaying());
  EXPECT_FALSE(sm->mAudioSources[2]->isPlaying());
  // Takes the clip off both sources that hold the reel and leaves the coin on the third.
  sm->ReleaseSingle("Sound/reel.wav");
  EXPECT_FALSE(sm->mAudioSources[0]->clip || sm->mAudioSources[1]->clip);
  EXPECT_TRUE(sm->mAudioSources[2]->clip);
  // Release drops the clips but keeps the sources, so the list does not shrink.
  sm->Release();
  for (auto& s : sm->mAudioSources) EXPECT_FALSE(s->clip);
  EXPECT_EQ(sm->mAudioSources.size(), 6u);
}

TEST_F(SoundTest, VolumeMuteAndPauseReachTheirChannels) {
  sm->PlayEffectMul("Sound/hit.wav", false, 1);
  // The first call keeps the effect channel busy, which forces this one onto a new source. Without
  // that, index 1 would not exist.
  sm->PlayEffectMul("Sound/hit.wav", false, 0.3f);
  AudioSource& extra = *sm->mAudioSources[1];
  sm->SetEffectVolume(0.5f);
  sm->SetBackMusicVolume(0.2f);
  // The effect volume covers the effect and loop channels. An extra source keeps the volume it was
  // started with.
  EXPECT_EQ(std::make_tuple(music().volume, effect().volume, loop().volume, extra.volume),
            std::make_tuple(0.2f, 0.5f, 0.5f, 0.3f));
  sm->SetEffectMute(true);
  EXPECT_TRUE(effect().mute && sm->GetEffectMute());
  // Mute is narrower than volume: it touches the effect channel but not the loop channel.
  EXPECT_FALSE(loop().mute || extra.mute || music().mute);
  sm->SetBackMusicMute(true);
  EXPECT_TRUE(music().mute && sm->GetBackMusicMute());
  sm->PauseBgm();
  const float t = music().time();
  rt.StepSeconds(0.5);
  EXPECT_FALSE(music().isPlaying());
  EXPECT_EQ(music().time(), t);
  sm->UnPauseBgm();
  EXPECT_TRUE(music().isPlaying());
}

TEST_F(SoundTest, ScriptsReachTheManager) {
  engine::lua::LuaVm vm;
  {
    engine::lua::Registry r(&vm);
    engine::core_lua::RegisterEngineCoreLua(r);
    engine::res::RegisterResLua(r);
    engine::RegisterAudioSourceLua(r);
    // Base and Manager are skipped when their type information already exists.
    if (!engine::meta::TypeOf<Base>()) RegisterBaseLua(r);
    if (!engine::meta::TypeOf<Manager>()) RegisterManagerLua(r);
    RegisterSoundManagerLua(r);
  }
  vm.SetGlobal("sm", engine::lua::Value(static_cast<engine::Object*>(sm)));
  // Calls the manager as scripts do, including PlayBackMusic with its later arguments left out,
  // and checks that a failed load arrives as nil.
  vm.DoString(R"(
    assert(sm:LoadAudioClip("Sound/none.wav") == nil)
    local clip = sm:LoadAudioClip("Sound/hit.wav")
    assert(clip ~= nil and clip.length == 0.5)
    sm:PlayBackMusic("loadingBgm")
    sm:PlayBackMusic("Sound/bgm.mp3", true)
    sm:PlayBackMusic("Sound/bgm_boss.mp3", true, true)
    sm.isClickBtn = false
    sm:PlayEffectSingle("Sound/hit.wav")
    assert(sm.isClickBtn == true)
    local src = sm:GetNotPlayAudioSource()
    assert(src ~= nil and src.isPlaying == false)
    sm:PlayLoopAudio("Sound/reel.wav", 1.5, true)
    sm:SetEffectMute(true)
    assert(sm:GetEffectMute() == true and sm:GetBackMusicMute() == false)
  )");
  // The last of the three music calls wins, and its third argument turned looping off.
  EXPECT_EQ(music().clip->name(), "bgm_boss");
  EXPECT_FALSE(music().loop);
  EXPECT_EQ(loop().pitch, 1.5f);
}

}  // namespace
}  // namespace framework
