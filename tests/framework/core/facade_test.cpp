#include "framework/core/facade.h"

#include <gtest/gtest.h>

#include "engine/core/test_runtime.h"
#include "framework/core/base.h"

using namespace framework;
using engine::SceneObject;

namespace {

std::vector<std::string> g_woken;

// A manager that records its wake step, so the creation order shows.
template <int N>
struct Rec : Manager {
  void Awake() override { g_woken.push_back("M" + std::to_string(N)); }
};

struct StartView : View {
  int heard = 0;
  void OnMessage(IMessage& m) override {
    if (m.Name() == Text("StartUp")) ++heard;
  }
};

// The registry and the start-up command are process-wide; one test walks through them in order.
TEST(Facade, RegistryAndStartUp) {
  engine::TestRuntime rt;
  SceneObject* gm = SceneObject::Create("GameManager");
  AppFacade& f = AppFacade::Instance();
  EXPECT_TRUE(f.HasCommand("StartUp"));

  // Without providers every name is reported; with them the fixed order is kept.
  StartUpCommand::Provide<Rec<0>>(ManagerName::Lua);
  StartUpCommand::Provide<Rec<1>>(ManagerName::Panel);
  StartUpCommand::Provide<Rec<2>>(ManagerName::Sound);
  StartUpCommand::Provide<Rec<3>>(ManagerName::Resource);
  StartUpCommand::Provide<Rec<4>>(ManagerName::Dns);
  StartUpCommand::Provide<Rec<5>>(ManagerName::Game);

  int checks = 0;
  StartUpCommand::CheckEnvironment = [&] { ++checks; return true; };
  AppConst::DebugMode = true;  // no environment check in development mode
  auto* view = gm->AddComponent<StartView>();
  view->RegisterMessage(view, {"StartUp"});
  f.StartUp();
  AppConst::DebugMode = false;
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(g_woken, (std::vector<std::string>{"M0", "M1", "M2", "M3", "M4", "M5"}));
  EXPECT_EQ(view->heard, 0);  // the command beats views
  EXPECT_EQ(gm->GetComponents<Manager>().size(), 6u);

  // A second start-up has no command any more: only views hear it.
  f.StartUp();
  EXPECT_EQ(g_woken.size(), 6u);
  EXPECT_EQ(view->heard, 1);

  // AddManager returns the existing manager and adds nothing; on creation it returns null.
  auto* lua = f.GetManager<Rec<0>>(ManagerName::Lua);
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(f.AddManager<Rec<0>>(ManagerName::Lua), lua);
  EXPECT_THROW(f.AddManager<Rec<1>>(ManagerName::Lua), std::logic_error);
  EXPECT_EQ(f.AddManager<Rec<6>>("Extra"), nullptr);
  EXPECT_NE(f.GetManager<Rec<6>>("Extra"), nullptr);
  EXPECT_EQ(gm->GetComponents<Manager>().size(), 7u);
  f.AddManager("Extra", lua);  // a present name keeps its entry
  EXPECT_NE(f.GetManager<Rec<6>>("Extra"), nullptr);

  // Base caches re-ask the registry while their answer is null or destroyed.
  EXPECT_EQ(f.GetManager<Manager>(ManagerName::Thread), nullptr);
  EXPECT_EQ(view->ThreadMgr<Manager>(), nullptr);
  EXPECT_EQ(f.AddManager<Rec<7>>(ManagerName::Thread), nullptr);
  EXPECT_NE(view->ThreadMgr<Manager>(), nullptr);
  EXPECT_EQ(view->LuaMgr<Rec<0>>(), lua);
  f.RemoveManager(ManagerName::Thread);
  rt.Step();  // destroys take effect at the end of the frame
  EXPECT_EQ(view->ThreadMgr<Manager>(), nullptr);
  EXPECT_FALSE(f.HasManagerName(ManagerName::Thread));

  // A destroyed view is no longer called.
  engine::Object::Destroy(view);
  rt.Step();
  f.SendMessageCommand("StartUp");
}

TEST(Facade, EnvironmentCheckStopsStartUp) {
  engine::TestRuntime rt;
  SceneObject::Create("GameManager");
  Controller::Instance().RegisterCommand("Check", CommandType::Of<StartUpCommand>("StartUpCommand"));
  StartUpCommand::ClearProviders();
  StartUpCommand::Provide<Rec<8>>("M8 is not in the order");
  g_woken.clear();
  StartUpCommand::CheckEnvironment = [] { return false; };
  engine::ScopedLogCapture log;
  AppFacade::Instance().SendMessageCommand("Check");
  EXPECT_EQ(log->Count(), 0u);  // stopped before any manager
  StartUpCommand::CheckEnvironment = [] { return true; };
  AppFacade::Instance().SendMessageCommand("Check");
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "no manager type for \"LuaManager\""));
  EXPECT_TRUE(g_woken.empty());
  Controller::Instance().RemoveCommand("Check");
}

}  // namespace

#include "framework/core/lua_helper.h"
#include "framework/core/message_center.h"

namespace {

TEST(LuaHelperTest, LookupsAndCallWarnings) {
  engine::TestRuntime rt;
  SceneObject::Create("GameManager");
  AppFacade& f = AppFacade::Instance();
  f.AddManager<Rec<9>>(ManagerName::Dns);
  EXPECT_EQ(LuaHelper::GetDnsService(), f.GetManager<Manager>(ManagerName::Dns));
  EXPECT_EQ(LuaHelper::GetResManager(), LuaHelper::GetResourceManager());
  EXPECT_EQ(LuaHelper::GetPanelManager() == nullptr, f.GetManager<Manager>(ManagerName::Panel) == nullptr);

  std::vector<std::string> calls;
  MessageCenter::SetLuaInvoke([&](const engine::lua::LuaCallback&, const engine::lua::ValueList& a) {
    calls.push_back(a.at(0).is<engine::lua::LuaBytes>() ? "bytes" : *a.at(0).get_if<std::string>());
  });
  LuaHelper::OnCallLuaFunc(engine::lua::LuaBytes("abc", 3), engine::lua::LuaCallback());
  LuaHelper::OnJsonCallFunc("{\"名\":1}", engine::lua::LuaCallback());
  MessageCenter::SetLuaInvoke(nullptr);
  EXPECT_TRUE(calls.empty());  // no callback set: nothing called
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "OnCallLuaFunc length:>>3"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "OnJsonCallback data:>>{\"名\":1} lenght:>>7"));

  // A reply carrying secrets: their values never reach the log, everything else does.
  LuaHelper::OnJsonCallFunc(
      R"({"code":0,"data":{"Token":"tk-41","user":{"password":"pw-7","nick":"ann"}},"sign":"sg-3"})",
      engine::lua::LuaCallback());
  EXPECT_TRUE(rt.log().Contains(
      R"(OnJsonCallback data:>>{"code":"***","data":{"Token":"***","user":{"password":"***","nick":"ann"}},"sign":"***"})"));
  for (const char* secret : {"tk-41", "pw-7", "sg-3"}) EXPECT_FALSE(rt.log().Contains(secret)) << secret;
}

}  // namespace
