// Button clicks bound from Lua by name, their release when the panel goes, and pointer events
// passed to callbacks, on the headless event system.
#include <gtest/gtest.h>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/lua/vm.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_system.h"
#include "framework/behaviour/behaviour_lua.h"
#include "framework/behaviour/lua_behaviour.h"
#include "framework/core/core_lua.h"
#include "framework/core/facade.h"
#include "framework/lua/lua_manager.h"

using namespace framework;

namespace {

// The runtime is a member, so it exists before SetUp creates the first scene object and is
// destroyed only after TearDown has run its last step.
struct BehaviourTest : ::testing::Test {
  engine::TestRuntime rt;
  engine::SceneObject* host = nullptr;
  engine::lua::LuaVm* vm = nullptr;
  engine::ui::EventSystem* events = nullptr;

  void SetUp() override {
    host = engine::SceneObject::Create("GameManager");
    AppFacade::Instance().AddManager<LuaManager>(ManagerName::Lua);
    // AddManager returns null when it has just created the manager, so the manager is fetched from
    // the host object instead. The host therefore has to exist before AddManager runs.
    vm = host->GetComponent<LuaManager>()->lua();
    engine::lua::Registry r(vm);
    r.Module("Engine", [](engine::lua::Registry& m) {
      engine::core_lua::RegisterObjectLua(m);
      engine::core_lua::RegisterComponentLua(m);
      engine::core_lua::RegisterBehaviourLua(m);
      engine::core_lua::RegisterSceneObjectLua(m);
    });
    r.Module("", [](engine::lua::Registry& m) {
      RegisterViewLua(m);
      RegisterBaseLua(m);
      RegisterLuaEventTriggerLua(m);
    });
    r.Module("Skelvarn", [](engine::lua::Registry& m) { RegisterLuaBehaviourLua(m); });
    // Gives scripts the constructor Core.Action, which wraps a Lua function as a void() delegate.
    // The factory on the next line is keyed by the full dotted name, so the two have to agree.
    r.Module("Core", [](engine::lua::Registry& m) { engine::lua::DelegateCtor<void()>(m, "Action"); });
    engine::lua::DelegateFactory::Register<void()>("Core.Action");
    events = engine::SceneObject::Create("EventSystem")->AddComponent<engine::ui::EventSystem>();
    // The tests supply pointer input themselves through ClickOn, PointerDownOn and PointerUpOn.
    events->processEngineInput = false;
  }
  void TearDown() override {
    // The Lua manager sits on the host and goes with it, so vm must not be used after this.
    engine::Object::DestroyImmediate(host);
    rt.Step();
  }
  engine::ui::Button* MakeButton(const std::string& name) {
    return engine::SceneObject::Create(name)->AddComponent<engine::ui::Button>();
  }
  // Wrapping the expression in tostring makes the result a string whatever its Lua type, so a
  // boolean is compared as "false" and a count as "2".
  std::string Eval(const std::string& expr) {
    auto res = vm->DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  }
  void Set(const std::string& name, engine::Object* o) { vm->SetGlobal(name, engine::lua::Value(o)); }
};

// The nil handler in the script binds nothing, which is why the next AddClick on the same button
// succeeds and only the third is refused as a duplicate. The two failing calls run under pcall, so
// their errors end up in globals and the script goes on.
TEST_F(BehaviourTest, ClicksBoundByButtonName) {
  auto* panel = engine::SceneObject::Create("Panel")->AddComponent<LuaBehaviour>();
  auto* a = MakeButton("btnA");
  Set("panel", panel);
  Set("a", a->sceneObject());
  Set("plain", engine::SceneObject::Create("NoButton"));
  vm->DoString(R"(
    clicks = {}
    panel:AddClick(a, nil)
    none = #clicks
    panel:AddClick(a, function(go) clicks[#clicks + 1] = 'first:' .. go.name end)
    dup_ok, dup_err = pcall(function() panel:AddClick(a, function() end) end)
    nob_ok, nob_err = pcall(function() panel:AddClick(plain, function() end) end)
  )");
  EXPECT_EQ(Eval("dup_ok"), "false");
  EXPECT_NE(Eval("dup_err").find("btnA is bound already"), std::string::npos);
  EXPECT_EQ(Eval("nob_ok"), "false");
  EXPECT_NE(Eval("nob_err").find("NoButton has no button"), std::string::npos);
  EXPECT_EQ(panel->buttons.count("NoButton"), 1u);  // the name stays recorded
  a->Press();
  EXPECT_EQ(Eval("table.concat(clicks, ' ')"), "first:btnA");

  // After RemoveClick the old listener is attached but inert, and the name binds again.
  vm->DoString("panel:RemoveClick(a); panel:AddClick(a, function(go) clicks[#clicks + 1] = 'second' end)");
  events->ClickOn(a->sceneObject(), {0, 0});
  EXPECT_EQ(Eval("table.concat(clicks, ' ')"), "first:btnA second");
  // The two listeners are the removed 'first' and the new 'second'. The refused duplicate attached
  // nothing, and only 'second' answered the click.
  EXPECT_EQ(a->onClick.runtimeCount(), 2);
  // ClearClick empties the whole map, including the NoButton entry left by the failed call. The
  // press that follows adds nothing, so the list stays at its two entries.
  vm->DoString("panel:ClearClick()");
  a->Press();
  EXPECT_EQ(Eval("#clicks"), "2");
  EXPECT_TRUE(panel->buttons.empty());
}

// Each handler returns its sentinel and so captures it as an upvalue: the sentinel can be
// collected only once nothing refers to the handler any more. A reference left behind on the
// native side would keep the count below 3.
TEST_F(BehaviourTest, DestroyingThePanelReleasesItsHandlersAndCollects) {
  auto* panel = engine::SceneObject::Create("Panel")->AddComponent<LuaBehaviour>();
  Set("panel", panel);
  std::vector<engine::ui::Button*> buttons;
  for (const char* name : {"b1", "b2", "b3"}) {
    buttons.push_back(MakeButton(name));
    Set(name, buttons.back()->sceneObject());
  }
  // Each handler holds a value whose finaliser counts, so a release followed by a full
  // collection shows in `collected`.
  vm->DoString(R"(
    collected, clicked = 0, 0
    local function handler()
      local sentinel = newproxy(true)
      getmetatable(sentinel).__gc = function() collected = collected + 1 end
      return function() clicked = clicked + 1; return sentinel end
    end
    panel:AddClick(b1, handler()); panel:AddClick(b2, handler()); panel:AddClick(b3, handler())
  )");
  // One press before the panel goes shows that the handlers were really bound; otherwise the later
  // check that nothing more is counted would prove little.
  buttons[0]->Press();
  EXPECT_EQ(Eval("clicked"), "1");
  // Only the panel is destroyed. The buttons live on and still get pressed below, and those
  // presses must not reach a released handler: clicked stays at 1.
  engine::Object::DestroyImmediate(panel->sceneObject());
  rt.Step();
  EXPECT_EQ(Eval("collected"), "3");
  for (auto* b : buttons) b->Press();
  EXPECT_EQ(Eval("clicked"), "1");
}

TEST_F(BehaviourTest, PointerEventsReachTheCallbacks) {
  auto* target = engine::SceneObject::Create("Target");
  auto* trigger = target->AddComponent<LuaEventTrigger>();
  Set("t", trigger);
  events->PointerDownOn(target, {1, 1});  // no callback set: nothing happens
  events->PointerUpOn(target, {1, 1});
  vm->DoString(R"(
    seen = {}
    local function note(what) return Core.Action(function() seen[#seen + 1] = what end) end
    t:AddDownAddListener(note('down'))
    t:AddDownAddListener(nil)
    t:AddUpAddListener(note('up'))
    t:AddDragAddListener(note('drag'))
    t:AddBeginDragAddListener(note('begin'))
    t:AddEndDragAddListener(note('end'))
  )");
  // The script added a nil listener after 'down'. It must neither clear the callback nor add a
  // call, so this press records 'down' exactly once.
  events->PointerDownOn(target, {1, 1});
  events->PointerUpOn(target, {1, 1});
  // The drag handlers are called directly from Lua with nil, with no argument and with an empty
  // table; all three forms have to be accepted. The recorded order is the order of these calls,
  // not that of the registrations.
  vm->DoString("t:OnBeginDrag(nil); t:OnDrag(); t:OnEndDrag({})");
  EXPECT_EQ(Eval("table.concat(seen, ' ')"), "down up begin drag end");
  // The callbacks can be read and assigned as plain fields from Lua. With the up delegate stored
  // in the down slot, a pointer-down appends 'up' as the newest entry.
  vm->DoString("t.DownCallback = t.UpCallback; t:OnPointerDown()");
  EXPECT_EQ(Eval("seen[#seen]"), "up");
}

}  // namespace
