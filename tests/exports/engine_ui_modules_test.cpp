// The engine's event, event-system, interface, networking and video sub-modules driven from Lua
// in a state the export hook filled: listeners made in Lua reached by injected pointer input and
// by the controls, events of destroyed controls, the player's script slots, the enumerations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/audio/video_player.h"
#include "engine/lua/vm.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_trigger.h"
#include "exports/lua_binder.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/exports/lua_eval.h"
#include "tests/temp_dir.h"

namespace {

namespace lua = engine::lua;
namespace ui = engine::ui;
using testing::HasSubstr;

// Members are destroyed in reverse order, so the Lua state goes away before the UI fixture and
// values still held by scripts are released while the scene runtime exists.
class EngineUiModulesTest : public testing::Test {
 protected:
  EngineUiModulesTest() {
    // The hook is fetched and called straight away, so Install has to have put it in place first.
    exports::Install();
    lua::GetExportHook()(vm);
  }
  std::string Eval(const std::string& expr) { return exports_test::Eval(vm, expr); }
  std::string Error(const std::string& code) { return exports_test::Error(vm, code); }
  ui::testing::UiFixture f;
  lua::LuaVm vm;
};

TEST_F(EngineUiModulesTest, TriggerEntriesMadeInLuaHearTheirPointerEvents) {
  engine::SceneObject* box = f.Box("box", {300, 200});
  auto* trigger = box->AddComponent<ui::EventTrigger>();
  vm.SetGlobal("trig", lua::Value(trigger));
  // Three entries are appended to the list read from the trigger, and the list is then assigned
  // back as a whole, so the test does not depend on the getter handing out a live list.
  vm.DoString(R"(
    seen = {}
    local S = Engine.EventSystems
    local function entry(kind, name)
      local e = S.EventTrigger.Entry.New()
      e.eventID = kind
      e.callback:AddListener(function(data) seen[#seen + 1] = name .. ':' .. tostring(data.used) end)
      return e
    end
    local t = trig.triggers
    t[#t + 1] = entry(S.EventTriggerType.PointerClick, 'click')
    t[#t + 1] = entry(S.EventTriggerType.PointerDown, 'down')
    t[#t + 1] = entry(S.EventTriggerType.Drag, 'drag')
    trig.triggers = t
  )");
  // One click at the box's centre is a press and a release without movement, so the down entry
  // runs before the click entry and the drag entry stays silent.
  f.events->Click({300, 200});
  EXPECT_EQ(Eval("table.concat(seen, ',')"), "down:false,click:false");
  f.events->Click({900, 600});  // elsewhere: nothing more
  EXPECT_EQ(Eval("#seen"), "2");
  EXPECT_EQ(Eval("#trig.triggers"), "3");
}

TEST_F(EngineUiModulesTest, EventListenersAddRemoveAndFailOnceTheirControlIsGone) {
  vm.DoString(R"(
    got = {}
    ev = Engine.Events.EngineEvent_bool.New()
    fn = function(b) got[#got + 1] = tostring(b) end
    ev:AddListener(fn); ev:AddListener(fn); ev:Invoke(true)
    ev:RemoveListener(fn); ev:Invoke(false)
    ev:RemoveListener(fn); ev:Invoke(true)
  )");
  // Adding the same function twice registers it twice, and each RemoveListener takes off one
  // registration: Invoke(true) gives two entries, Invoke(false) one, and the last Invoke(true)
  // none.
  EXPECT_EQ(Eval("table.concat(got, ',')"), "true,true,false");

  engine::SceneObject* b = f.Box<ui::Image>("button", {100, 100});
  auto* button = b->AddComponent<ui::Button>();
  auto* toggle = f.Box<ui::Image>("toggle", {400, 100})->AddComponent<ui::Toggle>();
  vm.SetGlobal("button", lua::Value(button));
  vm.SetGlobal("toggle", lua::Value(toggle));
  vm.DoString(R"(
    clicks, values = 0, {}
    click = button.onClick
    click:AddListener(function() clicks = clicks + 1 end)
    toggle.onValueChanged:AddListener(function(on) values[#values + 1] = tostring(on) end)
  )");
  f.events->Click({100, 100});
  // Assigning through the setter notifies listeners, which is where the single "false" comes from;
  // the click only reaches the button.
  toggle->set_isOn(false);
  EXPECT_EQ(Eval("clicks .. '|' .. table.concat(values, ',')"), "1|false");
  // Listeners added at run time are not counted as persistent, even though one is attached here.
  EXPECT_EQ(Eval("click:GetPersistentEventCount()"), "0");
  // The event held in the Lua global is the button's own, so clearing it there silences the C++
  // Press below and clicks stays at 1.
  vm.DoString("click:RemoveAllListeners()");
  button->Press();
  EXPECT_EQ(Eval("clicks"), "1");
  // The global still refers to an event inside the destroyed button; using it must raise a Lua
  // error instead of reaching the dead object.
  engine::Object::DestroyImmediate(b);
  EXPECT_THAT(Error("click:Invoke()"), HasSubstr("the event's object is destroyed"));
}

TEST_F(EngineUiModulesTest, ToggleGroupKeepsOneOnAndTheFixedValuesAreThere) {
  auto* groupObject = f.Box<ui::Image>("group", {640, 360});
  auto* group = groupObject->AddComponent<ui::ToggleGroup>();
  vm.SetGlobal("group", lua::Value(group));
  for (int i = 0; i < 3; ++i) {
    // The toggles sit at x = 100, 250 and 400, so the clicks at {400, 600} further down land on
    // t2.
    auto* t = f.Box<ui::Image>("t" + std::to_string(i), {100.0f + 150 * i, 600})->AddComponent<ui::Toggle>();
    // Only t0 starts on, set without running listeners, so the group has one active toggle when
    // the three join it.
    t->SetIsOnWithoutNotify(i == 0);
    vm.SetGlobal("t" + std::to_string(i), lua::Value(t));
  }
  // Switching t2 on makes the group switch t0 off.
  vm.DoString("t0.group = group; t1.group = group; t2.group = group; t2.isOn = true");
  EXPECT_EQ(Eval("tostring(t0.isOn) .. tostring(t1.isOn) .. tostring(t2.isOn)"), "falsefalsetrue");
  f.events->Click({400, 600});  // t2 is on and the group may not switch off
  EXPECT_EQ(Eval("t2.isOn"), "true");
  vm.DoString("group.allowSwitchOff = true");
  // The same click that was refused before now turns t2 off, which leaves the group with none on.
  f.events->Click({400, 600});
  EXPECT_EQ(Eval("group:AnyTogglesOn()"), "false");

  vm.DoString("T = Engine.EventSystems.EventTriggerType");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"T.IntToEnum(4) == T.PointerClick", "true"},
      {"T.IntToEnum(13) == T.BeginDrag", "true"},
      {"T.IntToEnum(14) == T.EndDrag", "true"},
      {"T.IntToEnum(16) == T.Cancel", "true"},
      {"Engine.UI.Image.Type.IntToEnum(3) == Engine.UI.Image.Type.Filled", "true"},
      {"Engine.UI.GraphicRaycaster ~= nil and Engine.EventSystems.GraphicRaycaster == nil", "true"},
      {"Engine.UI.Button.ButtonClickedEvent.New() ~= nil", "true"},
  };
  // The numeric cases pin the values scripts may pass as plain integers; the raycaster case pins
  // which module holds the class.
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

TEST_F(EngineUiModulesTest, VideoSlotsAndLocalRequestsFromLua) {
  auto* player = engine::SceneObject::Create("video")->AddComponent<engine::VideoPlayer>();
  // Playback must not begin before the Lua chunk has filled the slots, so only its Play call
  // starts it.
  player->playOnAwake = false;
  vm.SetGlobal("vp", lua::Value(player));
  // One slot is given a constructed EventHandler and the others plain functions, so both forms are
  // covered. Three frames at 30 per second make a clip of 0.1 seconds.
  vm.DoString(R"(
    events = {}
    vp.frameCount = 3; vp.frameRate = 30; vp.sendFrameReadyEvents = true
    vp.started = Engine.Video.VideoPlayer.EventHandler(function(p) events[#events + 1] = 'start' end)
    vp.frameReady = function(p, frame) events[#events + 1] = 'frame' .. frame end
    vp.loopPointReached = function(p) events[#events + 1] = 'end:' .. tostring(p.isPlaying) end
    vp:Play()
  )");
  f.rt.StepUntil([&] { return !player->isPlaying(); }, 100);
  // Only the start of the sequence is fixed, since the number of frame events depends on how the
  // steps fall.
  EXPECT_THAT(Eval("table.concat(events, ',')"), testing::StartsWith("start,frame"));
  // The player has already stopped when loopPointReached runs, so the handler reads isPlaying as
  // false.
  EXPECT_THAT(Eval("events[#events]"), "end:false");
  vm.DoString("vp.loopPointReached = nil");
  EXPECT_EQ(Eval("vp.loopPointReached"), "nil");

  fhtest::TempDir dir;
  const std::string file = (dir.path() / "note.txt").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before Lua
  // asks for it.
  std::ofstream(file) << "local words";
  vm.SetGlobal("url", lua::Value("file://" + file));
  vm.DoString("req = Engine.Networking.WebRequest.Get(url); bad = Engine.Networking.WebRequest.Get('ftp://x/y')");
  // No runtime step is taken between Get and this check, so a file request has to be complete when
  // Get returns; otherwise the expression would yield "false".
  EXPECT_EQ(Eval("req.isDone and req.text .. '|' .. req.error"), "local words|");
  EXPECT_EQ(Eval("bad.error"), "unsupported URL: ftp://x/y");
}

}  // namespace
