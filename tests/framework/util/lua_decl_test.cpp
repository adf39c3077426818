// The script-facing declarations of the configuration statics and Util, run from Lua.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "framework/core/config.h"
#include "framework/core/core_lua.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util.h"
#include "framework/util/util_lua.h"
#include "tests/temp_dir.h"

using namespace framework;
namespace fs = std::filesystem;
using engine::lua::LuaVm;

namespace {

// Runs small Lua scripts against the configuration statics and the file helpers, all registered in
// the table Skelvarn. Eval turns a Lua expression into text for comparison, and what scripts write
// is checked on the C++ side. The statics and the platform facts outlive a test, so each change is
// undone. The view test further down builds its own VM and runtime, as it needs a live component.
struct LuaDecl : ::testing::Test {
  LuaVm vm;
  fs::path base, root;
  void SetUp() override {
    engine::lua::Registry r(&vm);
    r.Module("Skelvarn", [](engine::lua::Registry& m) {
      RegisterAppConstLua(m);
      RegisterAppInfoCfgLua(m);
      RegisterFrameworkCfgLua(m);
      RegisterMainModelIdLua(m);
      RegisterLuaHelperLua(m);
      RegisterUtilFilesLua(m);
    });
    base = fhtest::MakeUniqueTempDir("fh_luadecl");
    root = base / "root";
    // The data folder is derived from this root, so what the scripts write stays inside the
    // temporary folder.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", root.string(), "/c"));
  }
  void TearDown() override {
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", "./run", "./content"));
    fs::remove_all(base);
  }
  // tostring lets false, nil and numbers be compared as plain strings with one kind of
  // expectation.
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return res.empty() ? "" : *res[0].get_if<std::string>();
  }
};

TEST_F(LuaDecl, ConfigurationStatics) {
  // webIp reads as nil but Code as an empty text: an optional without a value stays distinct from
  // an empty string.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Skelvarn.AppConst.DebugMode", "false"},
      {"Skelvarn.AppConst.LuaBundleMode", "true"},
      {"Skelvarn.AppConst.GameFrameRate", "45"},
      {"Skelvarn.AppConst.ExtName", ".bnd"},
      {"Skelvarn.AppInfoCfg.version", "1"},
      {"Skelvarn.AppInfoCfg.lobbyDirName", "ZIRUVUVUR"},
      {"Skelvarn.AppInfoCfg.webIp", "nil"},
      {"Skelvarn.AppInfoCfg.Code", ""},
      {"Skelvarn.AppInfoCfg.GameID", "-1"},
      {"Skelvarn.FrameworkCfg.mainCfgFileName", "mainfiles.txt"},
      {"Skelvarn.FrameworkCfg.frameworkLuaPaths[3] == Skelvarn.FrameworkCfg.baseLuaDir", "true"},
      {"Skelvarn.MainModelId.GameCommonModelId", "21"},
      {"Skelvarn.AppConst.New() ~= nil", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;

  vm.DoString("Skelvarn.AppConst.DebugMode = true; Skelvarn.AppInfoCfg.webIp = 'h';"
              "Skelvarn.AppInfoCfg.channel = '9'");
  EXPECT_TRUE(AppConst::DebugMode);
  EXPECT_EQ(AppInfoCfg::webIp, Text("h"));
  EXPECT_EQ(AppInfoCfg::channel, "9");
  // Puts the former values back for later tests. Assigning nil also has to clear the optional on
  // the C++ side.
  vm.DoString("Skelvarn.AppConst.DebugMode = false; Skelvarn.AppInfoCfg.webIp = nil;"
              "Skelvarn.AppInfoCfg.channel = '0'");
  EXPECT_FALSE(AppInfoCfg::webIp.has_value());
  vm.DoString("Skelvarn.FrameworkCfg.luaTmpDir = 'X/'");
  EXPECT_EQ(FrameworkCfg::Get().luaTmpDir, "X/");
  vm.DoString("Skelvarn.FrameworkCfg.luaTmpDir = 'LuaTmp/'");
  // A constant refuses assignment with an error and keeps its value.
  EXPECT_ANY_THROW(vm.DoString("Skelvarn.AppConst.ExtName = '.x'"));
  EXPECT_EQ(std::string(AppConst::ExtName), ".bnd");
}

TEST_F(LuaDecl, UtilFilesFromScripts) {
  // text, missing, size, key, value, ok and err are globals so that the later Eval calls, which
  // are chunks of their own, can read them; U and map end with this script.
  vm.DoString(R"(
    local U = Skelvarn.Util
    U.WriteFile(U.DataPath .. "a/b.txt", "hi")
    text = U.ReadFile(U.DataPath .. "a/b.txt")
    missing = U.ReadBytes(U.DataPath .. "none")
    size = U.FileLength(U.DataPath .. "a/b.txt")
    local map = U.LoadFilesMap({" p | 1 | m ", "skip|me"})
    key, value = map["p"].Key, map["p"].Value
    ok, err = pcall(U.GetFileText, U.DataPath .. "none")
  )");
  EXPECT_EQ(fs::path(Util::DataPath()).string(), root.string() + "/files/ZIRUVUVUR/");
  EXPECT_EQ(Eval("text"), "hi");
  // A missing file gives nil from ReadBytes but an error from GetFileText, which pcall catches.
  EXPECT_EQ(Eval("missing"), "nil");
  EXPECT_EQ(Eval("size"), "2");
  // The line " p | 1 | m " is split at the bars and trimmed: p becomes the map key, 1 the Key and
  // m the Value.
  EXPECT_EQ(Eval("key .. '/' .. value"), "1/m");
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_NE(Eval("err").find("file not found"), std::string::npos);
  EXPECT_EQ(Eval("Skelvarn.Util.UpdateDataPath == Skelvarn.Util.DataPath"), "true");
}

}  // namespace

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/core/base.h"

namespace {

// Counts the calls and leaves the message unread, since the script passes nil.
struct HeardView : View {
  int heard = 0;
  void OnMessage(IMessage&) override { ++heard; }
};

TEST(LuaDeclViews, ViewOnMessageFromScripts) {
  engine::TestRuntime rt;
  LuaVm vm;
  engine::lua::Registry r(&vm);
  // Component comes first because Behaviour names it as its base.
  r.Class<engine::Component>("Component");
  r.Class<engine::Behaviour>("Behaviour").Base<engine::Component>();
  RegisterBaseLua(r);
  RegisterManagerLua(r);
  RegisterViewLua(r);
  auto* v = engine::SceneObject::Create("Panel")->AddComponent<HeardView>();
  // The script gets only an engine::Object pointer, so finding OnMessage depends on the actual
  // type of the object.
  vm.SetGlobal("v", engine::lua::Value(static_cast<engine::Object*>(v)));
  auto res = vm.DoString("v:OnMessage(nil); return v == v");
  // The count shows that the call from Lua reached the override in HeardView through the
  // declaration made for View.
  EXPECT_EQ(v->heard, 1);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(*res[0].get_if<bool>(), true);
}

}  // namespace
