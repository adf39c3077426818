/*
 * Reloads a script bundle that the Lua loader already holds. The test writes a scrambled bundle
 * into the data folder and has the loader open it, then calls ReloadAssetBundles and checks that
 * the loader let it go and the Lua callback ran. The platform must be set before the data path is
 * used.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/startup/game_manager.h"
#include "framework/util/util.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;

TEST(ReloadAssetBundles, DropsTheHeldScriptBundleThenCallsBack) {
  fhtest::TempDir own("fh_reload");
  const fs::path& dir = own.path();
  PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir / "root").string(), (dir / "pkg").string()));
  const std::string ext(engine::res::kBundleExtension);
  const fs::path folder = Util::MapPath(Util::DataPath()) / "fishgame/lua";
  fs::create_directories(folder);
  tools::bundle_pack::BundleWriter w("lua_fishgame_script");
  w.Add("a.lua.bytes", "Text", "a.lua.bytes", "return 1");
  // Scrambled with the framework's own key, so that the loader can open the file.
  auto bytes = w.BuildScrambled(BundleScrambleKey());
  std::ofstream(folder / ("lua_fishgame_script" + ext), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  engine::TestRuntime rt;
  auto* host = engine::SceneObject::Create("GameManager");
  AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
  LuaManager* lua = host->GetComponent<LuaManager>();
  // Makes the loader hold the bundle. Without this the zero count at the end would prove nothing.
  ASSERT_NE(lua->loader()->LoadLuaBundle("lua_fishgame_script"), nullptr);
  host->SetActive(false);  // no start-up routine: only the call under test
  GameManager* gm = host->AddComponent<GameManager>();
  lua->lua()->DoString("called = false; function cb() called = true end");
  // The paths carry a folder and an extension, while the loader's map is keyed by the bare bundle
  // name. The second path matches nothing that was loaded here.
  gm->ReloadAssetBundles({"fishgame/lua/lua_fishgame_script" + ext, "elsewhere/x"}, lua->lua()->GetFunction("cb"));
  EXPECT_EQ(lua->loader()->zipMap.count("lua_fishgame_script"), 0u);
  // No frame is stepped in between, so the callback ran inside the call itself.
  EXPECT_EQ(std::get<bool>(lua->lua()->GetGlobal("called").v), true);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace framework
