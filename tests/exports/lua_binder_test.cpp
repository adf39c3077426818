/*
 * Runs Lua expressions against the exported classes and compares the text, object identities and
 * error messages that come back, then works on the same types from C++ through the meta registry.
 * Most tests publish a C++ object as a Lua global or find it by a static path, and feed tables of
 * expression and expected text to Eval, while chunks that must fail go to Error. Classes are
 * reached both by dotted module paths and through the Cs table, where underscores join the module
 * and class names. The delegate table, the log switch and the exit function outlive a single test,
 * so the tests that change them put them back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"
#include "exports/lua_binder.h"
#include "tests/exports/lua_eval.h"
#include "framework/core/config.h"
#include "framework/lua/lua_manager.h"
#include "engine/pool/spawn_pool.h"
#include "framework/pool/pool_ctrl.h"
#include "framework/startup/main_root.h"
#include "framework/startup/scene_builder.h"
#include "engine/physics/physics.h"
#include "engine/res/scene_file.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_boxes.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_movers.h"
#include "framework/util/util_log.h"

namespace {

using engine::lua::LuaError;
using engine::lua::LuaVm;
using engine::lua::Value;
using testing::HasSubstr;

// A component outside the exported set, which the declaration test registers itself to show that a
// type can be added by name and have its field set from JSON.
class Marker : public engine::Behaviour {
 public:
  int level = 0;
};

class ExportsTest : public testing::Test {
 protected:
  // The sink is added before Install and the hook run, because the registration's own log line is
  // one of the things tested. All members are already constructed when this body runs, so the
  // callback can write to the log vector at once.
  ExportsTest() {
    sink_ = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
        [this](engine::LogLevel, std::string_view s) { log.emplace_back(s); }));
    exports::Install();
    engine::lua::GetExportHook()(vm);
  }
  // The callback holds a pointer to this fixture, so it is removed before the members are
  // destroyed; anything logged while the Lua state closes no longer reaches the vector.
  ~ExportsTest() override { engine::Log::RemoveSink(sink_); }
  int sink_ = 0;
  std::string Eval(const std::string& expr) { return exports_test::Eval(vm, expr); }
  std::string Error(const std::string& code) { return exports_test::Error(vm, code); }
  // The runtime is declared ahead of the Lua state, so it is created first and outlives it.
  engine::TestRuntime rt;
  std::vector<std::string> log;
  LuaVm vm;
};

TEST_F(ExportsTest, RegistrationIsTimedInOneLogLine) {
  int lines = 0;
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test; the measured time after the prefix is left open.
  for (auto& l : log)
    if (l.rfind("Register lua type cost time: ", 0) == 0) ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(ExportsTest, ScriptsReachEngineClassesThroughTheListAndThroughCs) {
  auto* root = engine::SceneObject::Create("Root");
  auto* child = engine::SceneObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  // Only the root is published; the child is reached from it by path, which also exercises the
  // wrappers of returned objects. The rawequal case requires that going to the transform and back
  // yields the very same Lua value, not just an equal one.
  vm.SetGlobal("root", Value(root));
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"root.name", "Root"},
      {"root.transform:Find('Child').sceneObject.name", "Child"},
      {"root.transform.childCount", "1"},
      {"rawequal(root.transform.sceneObject, root)", "true"},
      {"Engine.SceneObject.Find('Root') == root", "true"},
      {"Engine.Vector3.New(1, 2, 3).y", "2"},
      {"Cs.Engine_SceneObject == Cs_Engine_SceneObject", "true"},
      {"Cs.Engine_Vector3(1, 2, 3).z", "3"},
      {"Cs.Engine_Vector3({'int', 4.9}, 0, 0).x", "4"},
      {"HostLog.IsNull(nil) and not HostLog.IsNull(root)", "true"},
      {"Engine.KeyCode.IntToEnum(27) == Engine.KeyCode.Escape", "true"},
      {"Engine.WrapMode.IntToEnum(4) == Engine.WrapMode.PingPong", "true"},
  };
  // A table such as {'int', 4.9} is a typed argument: the tag picks the parameter type and the
  // number is cut to 4. Calling a Cs class directly constructs it, with no New.
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;

  vm.DoString("root.transform.localPosition = Engine.Vector3.New(5, 6, 7); root:SetActive(false)");
  EXPECT_FLOAT_EQ(root->transform()->localPosition().y, 6);
  EXPECT_FALSE(root->activeSelf());
  // Each failure names the full path of the member, and the wording tells a method, a constructor
  // and a read-only member apart.
  EXPECT_EQ(Error("root.transform:SetParent(1, 2, 3)"), "invalid arguments to method: Engine.Transform.SetParent");
  EXPECT_EQ(Error("Engine.Vector3.New('x')"), "invalid arguments to ctor method: Engine.Vector3.New");
  EXPECT_EQ(Error("root.activeSelf = true"), "member is read-only: Engine.SceneObject.activeSelf");
}

TEST_F(ExportsTest, HandWrittenMembersTakeAnOptionalChildPath) {
  auto* root = engine::SceneObject::Create("Root");
  auto* child = engine::SceneObject::Create("Child");
  child->transform()->SetParent(root->transform(), false);
  vm.SetGlobal("t", Value(root->transform()));
  struct Case {
    const char* code;
    // Expected active flags of the two objects after the chunk; they are each object's own flag,
    // so hiding the root leaves the child's true.
    bool root_active, child_active;
  } cases[] = {
      {"t:SetActive(false)", false, true},
      {"t:SetActive('Child', false)", true, false},
      {"t:SetActive('', false)", false, true},
      {"t:Hide('Child')", true, false},
      {"t:Hide()", false, true},
      {"t.sceneObject.transform:Hide(); t:Show()", true, true},
  };
  for (auto& c : cases) {
    // Both objects are switched on again before each case, so no result carries over from the one
    // before. An empty path means the object itself: SetActive('', false) hides the root and
    // leaves the child alone.
    root->SetActive(true);
    child->SetActive(true);
    vm.DoString(c.code);
    EXPECT_EQ(root->activeSelf(), c.root_active) << c.code;
    EXPECT_EQ(child->activeSelf(), c.child_active) << c.code;
  }
  root->SetActive(true);
  EXPECT_THAT(Error("t:SetActive('Nope', true)"), HasSubstr("no child at path Nope"));
  // Writing x and z must leave y at its 0, which the sum checks: 4 + 0 + 6 = 10.
  vm.DoString("t.x = 4; t.z = 6");
  EXPECT_FLOAT_EQ(root->transform()->localPosition().x, 4);
  EXPECT_FLOAT_EQ(root->transform()->localPosition().z, 6);
  EXPECT_EQ(Eval("t.x + t.y + t.z"), "10");
  EXPECT_EQ(Eval("t.activeSelf"), "true");
  EXPECT_EQ(Eval("t:SubGet('Child', 'Transform') == t:Find('Child')"), "true");
  // A lookup that finds nothing gives nil here, whereas SetActive with an unknown path raises an
  // error.
  EXPECT_EQ(Eval("t:SubGet('Nope.Type')"), "nil");
  // Asking for a Transform on an object that has one returns the existing component.
  EXPECT_EQ(Eval("t:AddComponent(Engine.Transform) == t"), "true");
}

TEST_F(ExportsTest, DestroyedSceneObjectComparesEqualToNil) {
  auto* o = engine::SceneObject::Create("Gone");
  vm.SetGlobal("o", Value(o));
  // The transform is fetched while the object is alive, so Lua holds wrappers for both the object
  // and its component when they are destroyed.
  vm.DoString("t = o.transform");
  engine::Object::DestroyImmediate(o);
  // Lua's == never calls a metamethod when the operands have different types, so comparing a
  // userdata with nil this way needs __eq to be called by hand.
  EXPECT_EQ(Eval("getmetatable(o).__eq(o, nil)"), "true");
  EXPECT_EQ(Eval("getmetatable(t).__eq(t, nil)"), "true");
  EXPECT_EQ(Eval("HostLog.IsNull(o)"), "true");
  EXPECT_EQ(Error("return o.name"), "attempt to index name on a nil value");
  // Publishing the destroyed object afresh gives a real nil, so here the plain == is enough,
  // unlike for the wrappers made earlier.
  vm.SetGlobal("again", Value(static_cast<engine::Object*>(o)));
  EXPECT_EQ(Eval("again == nil"), "true");
}

TEST_F(ExportsTest, GeneralCallbackConstructorsGoThroughTheDelegateTable) {
  EXPECT_EQ(Eval("Core.Action_int(function() end) ~= nil"), "true");
  // Wrapping the same Lua function twice must give the identical value, not two separate
  // delegates.
  EXPECT_EQ(Eval("rawequal(Core.Action(print), Core.Action(print))"), "true");
  // With the table emptied, the constructor still exists in Lua but finds no entry for its type
  // and reports it by name.
  engine::lua::DelegateFactory::Clear();
  EXPECT_THAT(Error("Core.Action(print)"), HasSubstr("Delegate Core.Action not register"));
  // The table is static and shared by later tests, so it is filled again before this one ends.
  exports::DelegateFactory::Init();
}

TEST_F(ExportsTest, SdkRecordsAndFacadeReachTheScripts) {
  vm.DoString("r = VelmarSDK.SDKLoginResult.New(); r.userID = 'u7'; r.isSuc = true");
  // The token was never set and reads as an empty string; a nil there would make the concatenation
  // itself fail.
  EXPECT_EQ(Eval("r.userID .. tostring(r.isSuc) .. '|' .. r.token .. '|'"), "u7true||");
  EXPECT_EQ(Eval("VelmarSDK.SDKWrapper.Instance.isInit"), "true");
  EXPECT_EQ(Eval("Skelvarn.GameManager ~= nil and Skelvarn.LuaManager ~= nil and DnsService ~= nil"), "true");
}

TEST_F(ExportsTest, CsReachesTheRootObjectAndClassesOutsideTheList) {
  const auto exit_process = framework::Main::ExitProcess;
  // An empty function takes the place of the process exit, so nothing Main does during the test
  // can end the test run.
  framework::Main::ExitProcess = [] {};
  auto* o = engine::SceneObject::Create("Main");
  auto* main = o->AddComponent<framework::Main>();
  main->isPCPackage = true;
  main->Code = "c1";
  const bool open_log = framework::AppInfoCfg::OpenLog;
  // Registration messages are written only while this switch is on, and they show up in the
  // runtime's log only once the host log is attached to it, so both are set before the first Cs
  // access.
  framework::AppInfoCfg::OpenLog = true;
  const int log_sink = framework::Util::AttachToEngineLog();
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Cs.Main.inst == Cs.Main.inst and Cs.Main.inst.sceneObject.name", "Main"},
      {"Cs.Main.inst.isPCPackage", "true"},
      {"Cs.Main.inst.Code", "c1"},
      {"Cs.Main.ToHexString({'byteBuffer', '\\10\\255'})", "0AFF"},
      {"Cs.Main.ToHexString(nil)", ""},
      {"#Cs.Main.GetBytes('0aff')", "2"},
      {"Cs.NotiData('ev', {'int', 3.7}).evName", "ev"},
      {"Cs.NotiData('ev', {'int', 3.7}).evParam", "3"},
      {"rawequal(Cs.Skelvarn_NotiData, Cs_Skelvarn_NotiData) and Cs.Skelvarn_NotiData('a', 1).evName", "a"},
      {"Cs.Main.inst.enabled", "true"},  // a member of its base
      {"Cs.GameTip.WEIXIN_WAITING", "请稍后..."},
      {"Cs.WeiXinUtl.picquality", "32"},
      {"Cs.SDKPayParams().price", "0"},
      {"Cs.SDKPayParams().productId", "nil"},
  };
  // The Lua escapes \10 and \255 are decimal, so the two bytes come out as "0AFF", and '0aff' goes
  // back to a length of 2. A nil buffer gives an empty text, and {'int', 3.7} arrives as 3.
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  // Assignments from Lua land in the C++ object, and a typed argument works for a field too: 7.9
  // is stored as 7.
  vm.DoString("local m = Cs.Main.inst; m.Code = 'c2'; m.pingValue = {'int', 7.9}");
  EXPECT_EQ(main->Code, "c2");
  EXPECT_EQ(main->pingValue, 7);
  vm.DoString("n = Cs.NotiData('x', 1); n.evName = 'y'");
  EXPECT_EQ(Eval("n.evName"), "y");
  // The registration line goes through the switchable host log.
  EXPECT_TRUE(rt.log().Contains("register class Main"));
  EXPECT_TRUE(rt.log().Contains("register class NotiData"));
  // LuaHelper has not been touched in this test before the switch goes off, so the class must
  // still be reachable while its registration line stays out of the log.
  framework::AppInfoCfg::OpenLog = false;
  EXPECT_EQ(Eval("Cs.Skelvarn_LuaHelper ~= nil"), "true");
  EXPECT_FALSE(rt.log().Contains("register class Skelvarn_LuaHelper"));
  framework::AppInfoCfg::OpenLog = open_log;
  // The sink, the writer and the switch are put back so that later tests do not log through this
  // one's setup.
  engine::Log::RemoveSink(log_sink);
  framework::Util::SetLogWriter(nullptr);

  struct ErrorCase {
    const char* code;
    const char* want;
  } errors[] = {
      {"Cs.NotiData('ev', {'nope', 1})", "unknown typed argument tag nope"},
      {"Cs.Main.ToHexString({'byteBuffer', 1})", "string or byte[] expected"},
      {"Cs.NotiData(1, 2, 3)", "invalid arguments to ctor method: Cs_Skelvarn.NotiData.New"},
      {"Cs.Main.ToHexString(Cs.NotiData('a', 1))", "invalid arguments to method: Main.ToHexString"},
      {"Cs.Main.inst.UIRoot = Cs.NotiData('a', 1)", "object expected"},
  };
  // The cases cover an unknown tag, a tag with a value of the wrong type, too many constructor
  // arguments, and an object of the wrong class as an argument and as a field value.
  for (auto& e : errors) EXPECT_THAT(Error(e.code), HasSubstr(e.want)) << e.code;
  // Main is destroyed while the empty exit function is still in place, so an exit call during its
  // teardown would do nothing.
  engine::Object::DestroyImmediate(o);
  framework::Main::ExitProcess = exit_process;
}

TEST_F(ExportsTest, ScriptsReachWhatTheGameScriptsUse) {
  auto* gm = engine::SceneObject::Create("GameManager");
  auto* lm = gm->AddComponent<framework::LuaManager>();
  // The manager owns a Lua state of its own, and this test runs in that one instead of the
  // fixture's. The reference is good only while the component lives, so the object is destroyed
  // last.
  LuaVm& lua = *lm->lua();
  lua.SetGlobal("lm", Value(lm));
  // Does for the manager's state what Eval does for the fixture's.
  auto one = [&](const std::string& expr) {
    auto res = lua.DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  };
  // Two results are returned so that the list form can be checked: with {2, 3} the entries are 5
  // and 'x'.
  lua.DoString("M = {f = function(a, b) return a + b, 'x' end}");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      // The dotted-name call gives the results as a list, nil for a missing function.
      {"lm:CallFunction('M.f', {2, 3})[1]", "5"},
      {"lm:CallFunction('M.f', {2, 3})[2]", "x"},
      {"lm:CallFunction('M.none', {})", "nil"},
      // Members of the bases.
      {"lm.enabled", "true"},
      {"lm.sceneObject.name", "GameManager"},
      {"type(SocketHelper.ConnectCallback(function() end))", "userdata"},
      {"Skelvarn.Util.DeEnctyAssetBundle('not a bundle')", "nil"},
      // Cs reaches hand-written static members too.
      {"Cs.ZelWebsocket.ConvertBytes2LuaByteBuffer('ab')", "ab"},
      {"Cs.ZelWebsocket.ParseIpFromHost('127.0.0.1')", "true"},
  };
  for (auto& c : cases) EXPECT_EQ(one(c.expr), c.want) << c.expr;
  // Hand-written members check their arguments like generated ones.
  for (const char* code : {"ZelWebsocket.GZipDeflate(1, 2, 3)", "ZelWebsocket.GZipDeflate({})",
                           "ZelWebsocket.GZipDeflate()"}) {
    // The three calls have too many arguments, a wrong type and none at all. The exception is
    // caught here because the Error helper works on the fixture's state and reads message(), while
    // this checks what().
    try {
      lua.DoString(code);
      ADD_FAILURE() << code;
    } catch (const LuaError& e) {
      // The newline in the prefix pins the whole first line, and whatever follows it is not
      // compared.
      EXPECT_THAT(e.what(), testing::StartsWith("invalid arguments to method: ZelWebsocket.GZipDeflate\n")) << code;
    }
  }
  engine::Object::DestroyImmediate(gm);
}

TEST_F(ExportsTest, EveryEngineObjectClassIsRegisteredWithItsBase) {
  for (const auto* t : engine::meta::Registry::Get().All()) {
    // Value types and unnamed entries are passed over, as is Engine.Object, the root that the
    // other object classes derive from.
    if (!t->is_object || t->name.empty() || t->name == "Engine.Object") continue;
    EXPECT_NE(t->base, nullptr) << t->name;
  }
  EXPECT_EQ(engine::meta::TypeOf<framework::LuaManager>()->base->name, "Manager");
  EXPECT_EQ(engine::meta::TypeOf<framework::Main>()->base->name, "Engine.Behaviour");
}

TEST(ExportsDeclare, TypesAreKnownBeforeAnyState) {
  // This test has no fixture and creates no Lua state: declaring the types has to be enough for
  // the lookups and member writes below.
  exports::LuaBinder::Declare();
  const auto* t = engine::meta::Registry::Get().FindByName("Engine.Transform");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->base && t->base->name == "Engine.Component");
  engine::TestRuntime rt;
  auto* o = engine::SceneObject::Create("A");
  engine::meta::SetMember(*o, "layer", nlohmann::json(5));
  EXPECT_EQ(o->layer(), 5);
  // A value of the wrong type, a read-only member and an unknown name each throw, so a bad scene
  // value cannot be dropped silently.
  EXPECT_THROW(engine::meta::SetMember(*o, "layer", nlohmann::json("x")), std::runtime_error);
  EXPECT_THROW(engine::meta::SetMember(*o, "activeSelf", nlohmann::json(true)), std::runtime_error);
  EXPECT_THROW(engine::meta::SetMember(*o, "nope", nlohmann::json(1)), std::runtime_error);
  // Components by type name, with their members set from scene values.
  {
    // A registry built on a null state records the type information alone, which is all that
    // adding a component by name needs.
    engine::lua::Registry types(nullptr);
    types.Class<Marker>("Marker").Base<engine::Behaviour>().Field("level", &Marker::level);
  }
  engine::Object* m = engine::meta::AddComponent(*o, "Marker");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(o->GetComponent<Marker>(), m);
  engine::meta::SetMember(*m, "level", nlohmann::json(3));
  // The member belongs to Behaviour and is found through the base given at registration.
  engine::meta::SetMember(*m, "enabled", nlohmann::json(false));
  EXPECT_EQ(o->GetComponent<Marker>()->level, 3);
  EXPECT_FALSE(o->GetComponent<Marker>()->enabled());
  auto* tr = o->transform();
  // A three-element array is accepted where the member is a vector.
  engine::meta::SetMember(*tr, "localPosition", nlohmann::json::array({1, 2, 3}));
  EXPECT_FLOAT_EQ(tr->localPosition().z, 3);
  EXPECT_EQ(engine::meta::AddComponent(*o, "Engine.Behaviour"), nullptr);  // not constructible alone
  // A known type that is not a component, like an unknown name, gives null and does not throw.
  EXPECT_EQ(engine::meta::AddComponent(*o, "Engine.Vector3"), nullptr);
  EXPECT_EQ(engine::meta::AddComponent(*o, "No.Such"), nullptr);
}

}  // namespace

// A fish template with its movers and hit box, and the fish line objects, from template files:
// the box leads back to its fish and a ray meets it.
TEST_F(ExportsTest, FishTemplatesAndLineObjectsBuildFromTemplateFiles) {
  // The hit box's FishParent refers to the node "." and must resolve to the FishAttr component on
  // the template's root, not to the root object itself.
  const auto tree = nlohmann::json::parse(R"({"name": "Fish", "components": [
      {"type": "FishAttr"}, {"type": "DrawLine_move"}, {"type": "EF_AutoMoveLine_Time"}],
    "children": [
      {"name": "HitBox", "tag": "Fish", "components": [
        {"type": "BoxCollider", "values": {"size": [200, 100, 200]}},
        {"type": "FishBoxParent", "values": {"FishParent": {"$ref": "."}}}]},
      {"name": "Line", "components": [{"type": "DrawLine"}, {"type": "CreateFish"}]},
      {"name": "Line2D", "components": [{"type": "DrawLine2D"}, {"type": "CreateFish2D"}]},
      {"name": "Fish2D", "components": [
        {"type": "FishAttr2D"}, {"type": "DrawLine_move2D"}, {"type": "EF_AutoMoveLine_Time2D"}]}]})");
  engine::SceneObject* root = framework::BuildSceneTree(engine::res::ParseSceneNode(tree), nullptr);
  ASSERT_NE(root, nullptr);
  // The result of Find is used directly, so each path passed in has to name a child in the
  // template.
  auto part = [&](const char* path) { return root->transform()->Find(path)->sceneObject(); };
  EXPECT_NE(root->GetComponent<fish::DrawLine_move>(), nullptr);
  EXPECT_NE(root->GetComponent<fish::EF_AutoMoveLine_Time>(), nullptr);
  EXPECT_NE(part("Line")->GetComponent<fish::DrawLine>(), nullptr);
  EXPECT_NE(part("Line")->GetComponent<fish::CreateFish>(), nullptr);
  EXPECT_NE(part("Line2D")->GetComponent<fish::DrawLine2D>(), nullptr);
  EXPECT_NE(part("Line2D")->GetComponent<fish::CreateFish2D>(), nullptr);
  EXPECT_NE(part("Fish2D")->GetComponent<fish::DrawLine_move2D>(), nullptr);
  EXPECT_NE(part("Fish2D")->GetComponent<fish::EF_AutoMoveLine_Time2D>(), nullptr);
  auto* box = part("HitBox")->GetComponent<engine::physics::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->size.y, 100);
  EXPECT_EQ(part("HitBox")->GetComponent<fish::FishBoxParent>()->FishParent.get(), root->GetComponent<fish::FishAttr>());
  // With the root at y = 50, the box of height 100 spans y from 0 to 100. The first ray, at y =
  // 90, meets it; the second, at y = 110, passes above.
  root->transform()->set_position({0, 50, 0});
  const auto hit = engine::physics::PhysicsWorld::Get().Raycast({0, 90, -1000}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, box);
  EXPECT_FALSE(engine::physics::PhysicsWorld::Get().Raycast({0, 110, -1000}, {0, 0, 1}));
  // The physics world is reached through a static accessor, so the collider is taken out with its
  // object before the test ends.
  engine::Object::DestroyImmediate(root);
}

TEST_F(ExportsTest, SceneServicesSitInTheirModulesAndReachCs) {
  auto* o = engine::SceneObject::Create("Pools");
  o->AddComponent<engine::pool::SpawnPool>();
  // The controller shares its object with a spawn pool, and the spawner case below expects it to
  // be set. Adding the component is also what makes PoolCtrl.Instance resolve.
  o->AddComponent<framework::PoolCtrl>();
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"PoolCtrl.Instance.sceneObject.name", "Pools"},
      {"PoolCtrl.Instance.spawner ~= nil", "true"},
      {"Cs.PoolCtrl.Instance == PoolCtrl.Instance", "true"},
      {"SkinManager.GetInstance().skinIndex", "1"},
      {"Cs.SkinManager.GetInstance().skinIndex", "1"},
      {"type(SkinBehaviour)", "table"},
      {"Skelvarn.SceneManager.GetActiveSceneName()", "Untitled"},
      {"Skelvarn.SceneManager.async", "nil"},
      {"Cs.Skelvarn_SceneManager.GetActiveSceneName()", "Untitled"},
      {"type(Skelvarn.SceneManager.New())", "userdata"},
      {"type(Skelvarn.SoundManager.PlayEffectMul)", "function"},
      {"type(Skelvarn.PanelManager.CreatePanel)", "function"},
  };
  // The same singleton is read by module path and through Cs, so both routes must lead to one
  // object. No scene has been loaded here, hence the name "Untitled" and the nil async.
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
  engine::Object::DestroyImmediate(o);
}
