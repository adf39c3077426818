// SoundManager's own clip loads: the registry's ResourceManager and a real bundle, with a clip
// destroyed when its bundle is unloaded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/resource/resource_manager.h"
#include "framework/sound/sound_manager.h"
#include "tests/engine/res/fixtures.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
namespace res = engine::res;
// Follows one sound clip from a scrambled bundle on disk through ResourceManager into
// SoundManager's cache, then past the unload of its bundle. SoundManager finds its loader through
// the facade's Resource entry, so that entry is set before any clip is requested. The test then
// checks a cached hit, a failed load and the reload after the unload.
constexpr const char* kKey = "Sn7d!x9Q";

TEST(SoundBundles, ClipsComeThroughTheTypedLoadAndAreFetchedAgainAfterAnUnload) {
  engine::TestRuntime rt;
  // The process id keeps test processes running at the same time out of each other's folders, and
  // the removal clears leftovers from an earlier run that had the same id.
  const fs::path dir = fs::path(::testing::TempDir()) / ("sound_bundles_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  tools::bundle_pack::BundleWriter w("res_component_sounds.bnd");
  // 4000 samples at 8000 per second last 0.5 seconds, the length checked below.
  w.Add("click", res::asset_type::kAudio, "click.wav", test_fixtures::MakeWav(1, 8000, 4000));
  tools::bundle_pack::WriteFileAtomic((dir / "component/res/res_component_sounds.bnd").string(), w.BuildScrambled(kKey));

  engine::SceneObject* gm = engine::SceneObject::Create("GameManager");
  auto* rm = gm->AddComponent<ResourceManager>();
  rm->env().dataPath = [&dir] { return dir.string() + "/"; };
  rm->env().scrambleKey = [] { return std::string(kKey); };
  rm->env().logError = [](const std::string& line) { engine::Log::Error(line); };
  // The facade is shared by the whole process, so an entry left there is removed before this
  // manager takes its place.
  AppFacade::Instance().RemoveManager(ManagerName::Resource);
  AppFacade::Instance().AddManager(ManagerName::Resource, rm);
  auto* sm = gm->AddComponent<SoundManager>();

  res::AudioClip* click = sm->LoadAudioClip("Component/Sounds/click.wav");
  ASSERT_NE(click, nullptr);
  EXPECT_FLOAT_EQ(click->length, 0.5f);
  // The same pointer shows that the second request was served from the cache.
  EXPECT_EQ(sm->LoadAudioClip("Component/Sounds/click.wav"), click);
  sm->PlayEffect("Component/Sounds/click.wav");
  EXPECT_TRUE(sm->effectAudio->isPlaying());

  rt.log().Clear();
  EXPECT_EQ(sm->LoadAudioClip("Component/Sounds/none.wav"), nullptr);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 1u);  // the typed load's line

  // The bundle goes with its clips; the cache keeps the dead entry and loads anew each time.
  rm->UnLoadResBundle("res_component_sounds.bnd");
  rm->UnLoadRes("res_component_sounds");
  EXPECT_EQ(sm->Get("Component/Sounds/click.wav"), nullptr);
  res::AudioClip* again = sm->LoadAudioClip("Component/Sounds/click.wav");
  ASSERT_NE(again, nullptr);
  // The entry still counts as present although Get returns null for it, so presence in sounds does
  // not mean a clip is usable.
  EXPECT_EQ(sm->sounds.count("Component/Sounds/click.wav"), 1u);
  EXPECT_EQ(sm->Get("Component/Sounds/click.wav"), nullptr);

  // The facade outlives this test's runtime and would otherwise keep a pointer to a destroyed
  // manager.
  AppFacade::Instance().RemoveManager(ManagerName::Resource);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace framework
