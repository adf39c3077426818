/*
 * Runs LuaManager and the Util call helpers against real script bundles that each test writes into
 * its own temporary data folder. A test usually writes bundles first, then creates the manager,
 * may run script code or calls while it is still unstarted, and then calls InitStart, which runs
 * Main.lua and its lua_load. The static isStartOk flag tells whether that start succeeded, so it
 * is reset around each test. The cases follow script lookup, calls before and after the start, a
 * start that throws, and a close requested from inside a running script.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/res/bundle_settings.h"
#include "engine/lua/bind.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_calls.h"
#include "framework/lua/lua_loader.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
using engine::lua::Value;

const std::string kExt(engine::res::kBundleExtension);

// A script number arrives as either int64_t or double, so the integer form is tried first. Any
// other kind of value makes std::get throw, which fails the test.
double Num(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v.v)) return static_cast<double>(*i);
  return std::get<double>(v.v);
}

class LuaHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_lua_host");
    // The profile rooted in the temporary folder is installed before the data path is read two
    // lines further down, so the mapped folder belongs to this test.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir / "root").string(), (dir / "pkg").string()));
    data = Util::MapPath(Util::DataPath());
    AppConst::LuaBundleMode = true;
    AppConst::DebugMode = false;
    // This flag is static and outlives the manager. Without the reset here and in TearDown, one
    // test's successful start would make the next test look started.
    LuaManager::isStartOk = false;
    Util::AttachToEngineLog();
  }
  void TearDown() override {
    fs::remove_all(dir);
    LuaManager::isStartOk = false;
  }

  // A script bundle at its data-folder place holding the given Lua files.
  void Bundle(const std::string& file, const std::vector<std::pair<std::string, std::string>>& scripts,
              const std::string& folder = "lua/") {
    tools::bundle_pack::BundleWriter w(file);
    for (const auto& [asset, code] : scripts) w.Add(asset, "Text", asset, code);
    // The bundle is scrambled with the same key function the host code offers, so the loader can
    // open it like a shipped one.
    auto bytes = w.BuildScrambled(BundleScrambleKey());
    fs::create_directories(data / folder);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the manager looks for it.
    std::ofstream(data / folder / (file + kExt), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Creates the GameManager object first, because the component added through the facade is then
  // fetched from that object. InitStart is left to the caller, so that tests can act on the
  // unstarted host.
  LuaManager* StartManager() {
    auto* gm = engine::SceneObject::Create("GameManager");
    AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    return gm->GetComponent<LuaManager>();
  }

  engine::TestRuntime rt;
  fs::path dir, data;
};

TEST_F(LuaHost, FindsLuaFilesInTheirScriptBundles) {
  Bundle("lua", {{"Main.lua.bytes", "loaded = (loaded or '') .. 'main;'\nfunction lua_load() started = true end"}});
  Bundle("lua_a_b", {{"c.lua.bytes", "return 'abc'"}});
  Bundle("lua_a", {{"B.lua.bytes", "return 'B'"}});
  Bundle("lua_fishgame_script", {{"x.lua.bytes", "return 'fish'"}}, "fishgame/lua/");
  LuaManager* lua = StartManager();
  ASSERT_NE(lua, nullptr);
  std::vector<std::string> seen;
  // The hook has to exist before InitStart, or the load of Main.lua would go unrecorded. The last
  // check of this test needs Main.lua to be the first name in the list.
  lua->lua()->DoString("function _vLualoadedFinish(name) seen = (seen or '') .. name .. '|' end");
  lua->InitStart();
  EXPECT_TRUE(LuaManager::isStartOk);
  EXPECT_EQ(std::get<bool>(lua->lua()->GetGlobal("started").v), true);
  struct Case {
    const char* file;
    const char* result;
  };
  // The folder part picks the bundle in lower case and the last part picks the script: a/b/c is
  // read from lua_a_b as c, and A/B.lua from lua_a as B. The .lua ending is optional.
  for (const Case& c : {Case{"a/b/c", "abc"}, Case{"A/B.lua", "B"}}) {
    auto r = lua->DoFile(c.file);
    ASSERT_EQ(r.size(), 1u) << c.file;
    EXPECT_EQ(std::get<std::string>(r[0].v), c.result);
  }
  // Module and component script bundles load on first demand from their own folders.
  EXPECT_EQ(lua->loader()->zipMap.count("lua_fishgame_script"), 0u);
  EXPECT_NE(lua->loader()->LoadLuaBundle("lua_fishgame_script"), nullptr);
  // The game name is matched without regard to case: FishGame removes lua_fishgame_script.
  lua->RemoveLuaBundleByGame("FishGame");
  EXPECT_EQ(lua->loader()->zipMap.count("lua_fishgame_script"), 0u);
  EXPECT_EQ(std::get<std::string>(lua->lua()->GetGlobal("seen").v).find("Main.lua|"), 0u);
}

TEST_F(LuaHost, BundleKeysAndAMissingFolder) {
  // The key drops the folder and the extension and is lower case, so lookups do not depend on how
  // a path was written.
  EXPECT_EQ(LuaLoader::BundleKey("lua/lua_common" + kExt), "lua_common");
  EXPECT_EQ(LuaLoader::BundleKey("LUA_Fish" + kExt), "lua_fish");
  LuaManager* lua = StartManager();
  lua->AddLuaBundleFromPath(Util::DataPath() + "nowhere/");
  EXPECT_TRUE(rt.log().Contains("----------lua目录不存在："));
  EXPECT_TRUE(lua->loader()->zipMap.empty());
}

TEST_F(LuaHost, CallConventionsBeforeAndAfterStart) {
  Bundle("lua", {{"Main.lua.bytes", "function lua_load() end\nfunction twice(x) return x * 2 end"},
                 {"Mod.lua.bytes", "function hit(v) hits = (hits or 0) + v end"}});
  LuaManager* lua = StartManager();
  lua->lua()->DoString("function early(x) return x + 1 end");
  // Not started yet: the file call is dropped, the dotted call still runs.
  Util::CallGlobalMethod("Mod", "hit", {Value(5)});
  EXPECT_TRUE(std::holds_alternative<engine::lua::Nil>(lua->lua()->GetGlobal("hits").v));
  auto early = Util::CallModuleMethod("_G", "early", {Value(1)});
  ASSERT_TRUE(early);
  EXPECT_EQ(Num((*early)[0]), 2);
  // A function that does not exist gives an empty result instead of throwing.
  EXPECT_FALSE(Util::CallModuleMethod("_G", "missing", {}));

  lua->InitStart();
  Util::CallGlobalMethod("Mod", "hit", {Value(5)});
  Util::CallGlobalMethod("Mod", "hit", {Value(2)});
  // The file runs again on every call, but globals stay.
  EXPECT_EQ(Num(lua->lua()->GetGlobal("hits")), 7);
}

TEST_F(LuaHost, AFailingLuaLoadLeavesTheHostUnstarted) {
  Bundle("lua", {{"Main.lua.bytes", "function lua_load() error('boom') end"}});
  LuaManager* lua = StartManager();
  // The script's error passes through InitStart to the caller. The flag is then still false and no
  // LuaLooper is attached, so nothing ticks a half-started host.
  EXPECT_THROW(lua->InitStart(), std::exception);
  EXPECT_FALSE(LuaManager::isStartOk);
  EXPECT_EQ(lua->sceneObject()->GetComponent<LuaLooper>(), nullptr);
}

TEST_F(LuaHost, ClosingFromInsideAScriptCallIsDeferredUntilTheCallReturns) {
  Bundle("lua", {{"Main.lua.bytes", "function lua_load() end\nfunction closeMe() CloseHost() return 'still running' end"}});
  LuaManager* lua = StartManager();
  lua->InitStart();
  // The host function holds a Ref rather than a raw pointer, so it can test whether the manager
  // still exists when the script calls it.
  engine::Ref<LuaManager> self(lua);
  lua->lua()->SetGlobal("CloseHost", Value());
  // A host function the script calls, which closes the host under the script's feet.
  {
    engine::lua::Registry r(lua->lua());
    r.Function("CloseHost", [self] {
      if (LuaManager* m = self.get()) m->Close();
    });
  }
  auto results = Util::CallModuleMethod("_G", "closeMe", {});
  ASSERT_TRUE(results);
  EXPECT_EQ(std::get<std::string>((*results)[0].v), "still running");
  // The manager gives up its state pointer at once, although the script that asked for the close
  // ran on to its return value.
  EXPECT_EQ(lua->lua(), nullptr);
  EXPECT_FALSE(Util::CallModuleMethod("_G", "closeMe", {}));  // closed: nothing to call
  rt.Step(2);  // the state itself goes at the next frame
}

}  // namespace
}  // namespace framework
