// Scripts through the export list: pointer members, UIEvent helpers and LuaTween chains.

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/text.h"
#include "presentation/ui_event.h"
#include "tests/presentation/lua_fixture.h"

namespace {

using presentation::testing::PresentationLua;

using engine::lua::Value;
namespace ui = engine::ui;

// An assignment to onClick swaps the function that clicks reach. The button sits at (640, 360), so
// clicking there hits it. The counts tell the functions apart: 1 from the first, then 10 more from
// its replacement, so 11 rather than 12 shows that the first is gone.
TEST_F(PresentationLua, OnClickReceivesTransformAndEvent) {
  vm.DoString(R"(
    clicks = 0
    btn.onClick = function(tf, e) clicks = clicks + 1; got_tf = tf; got_x = e.position.x; got_drag = e.dragging end
  )");
  f.events->Click({640, 360});
  EXPECT_EQ(Eval("clicks"), "1");
  EXPECT_EQ(Eval("got_tf == btn.transform"), "true");
  EXPECT_EQ(Eval("got_x"), "640");
  EXPECT_EQ(Eval("got_drag"), "false");
  // A second assignment replaces the function; nil keeps the listener silent.
  vm.DoString("btn.onClick = function() clicks = clicks + 10 end");
  f.events->Click({640, 360});
  EXPECT_EQ(Eval("clicks"), "11");
  vm.DoString("btn.onClick = nil");
  f.events->Click({640, 360});
  EXPECT_EQ(Eval("clicks"), "11");
  // Three assignments have left one component: the listener is reused, not added again.
  EXPECT_EQ(button->sceneObject()->GetComponents<presentation::OnClickFunc>().size(), 1u);
  // A Lua error in one listener is logged; the frame goes on.
  vm.DoString("btn.onDown = function() error('bad down') end; btn.onUp = function() ups = (ups or 0) + 1 end");
  f.events->Click({640, 360});
  EXPECT_EQ(Eval("ups"), "1");
  EXPECT_TRUE(f.rt.log().Contains("bad down"));
  // onMove: false removes the move listener, true keeps one without a function.
  vm.DoString("btn.onMove = true");
  EXPECT_NE(button->sceneObject()->GetComponent<presentation::OnMoveFunc>(), nullptr);
  vm.DoString("btn.onMove = false");
  f.rt.Step();
  EXPECT_EQ(button->sceneObject()->GetComponent<presentation::OnMoveFunc>(), nullptr);
}

// Loop(2, 1) plays two legs of 0.5 s, so the tween ends at 1.0 s. At 0.55 s just the first leg is
// over and done is 0; at 1.15 s it is 1, and another second does not raise it.
TEST_F(PresentationLua, TweenChainCompletesOnce) {
  vm.DoString(R"(
    done = 0
    h = LuaTween.LocalMoveTo(btn.transform, Engine.Vector3.New(10, 0, 0), 0.5):Ease(5):Loop(2, 1)
        :OnComplete(function(handle) done = done + 1; same = (handle == h) end)
  )");
  EXPECT_EQ(Eval("h:IsPlaying()"), "true");
  f.rt.StepSeconds(0.55);
  EXPECT_EQ(Eval("done"), "0");
  f.rt.StepSeconds(0.6);
  EXPECT_EQ(Eval("done"), "1");
  EXPECT_NEAR(button->transform()->localPosition().x, 0, 1e-4f);  // a yoyo of two loops ends at the start
  f.rt.StepSeconds(1);
  EXPECT_EQ(Eval("done"), "1");
  // The killed handle answers and does nothing.
  EXPECT_EQ(Eval("h:IsPlaying()"), "false");
  // Each call on a killed handle has to return something callable, or the next one in the chain
  // would index nil and raise a Lua error.
  vm.DoString("h:Play():Kill(true):Ease(2)");
  EXPECT_EQ(Eval("LuaTween.NoneTo(nil, 1):Append(h) ~= nil"), "true");
  std::string err;
  try {
    vm.DoString("LuaTween.NoneTo(nil, 1):Ease(36)");
  } catch (const engine::lua::LuaError& e) {
    err = e.message();
  }
  EXPECT_NE(err.find("ease code 36"), std::string::npos);
}

// The callback gets whole numbers and runs when the whole number changes. One second takes many
// frames, yet 0 to 3 gives three calls; the start value 0 is not reported, as nothing has changed
// yet.
TEST_F(PresentationLua, IntegerTweenPassesOnlyChangedValues) {
  vm.DoString(R"(
    seen = {}
    LuaTween.To(nil, 0, 3, 1, function(v) seen[#seen + 1] = v end)
  )");
  f.rt.StepSeconds(1.1);
  EXPECT_EQ(Eval("table.concat(seen, ',')"), "1,2,3");
  // One frame from 0 to the end passes the end only.
  vm.DoString("big = {}; LuaTween.To(nil, 0, 3, 0.01, function(v) big[#big + 1] = v end)");
  f.rt.Step();
  EXPECT_EQ(Eval("table.concat(big, ',')"), "3");
}

// FadeTo picks what it can fade: the Image's alpha on the button, the CanvasGroup's alpha on the
// group. The bare object has neither, and its tween still runs to its OnComplete. Values are given
// as 0 to 255 and stored as 0 to 1, so 128 becomes 0.502.
TEST_F(PresentationLua, FadesAndColours) {
  auto* image = button->sceneObject()->GetComponent<ui::Image>();
  engine::SceneObject* groupOnly = ui::testing::NewUiObject("group", f.root());
  auto* group = groupOnly->AddComponent<ui::CanvasGroup>();
  engine::SceneObject* bare = ui::testing::NewUiObject("bare", f.root());
  engine::SceneObject* child = f.Box("child", {0, 0}, {10, 10}, button->transform());
  vm.SetGlobal("group", Value(groupOnly->transform()));
  vm.SetGlobal("bare", Value(bare->transform()));
  vm.DoString(R"(
    LuaTween.FadeTo(btn.transform, 128, 0.2)
    LuaTween.FadeTo(group, 128, 0.2)
    fallback = false
    LuaTween.FadeTo(bare, 128, 0.2):OnComplete(function() fallback = true end)
    zero = false
    LuaTween.ColorTo(bare, Engine.Color.New(1, 1, 1, 1), 0):OnComplete(function() zero = true end)
  )");
  f.rt.Step();
  EXPECT_EQ(Eval("zero"), "true");  // zero duration: done on the next update
  f.rt.StepSeconds(0.3);
  EXPECT_NEAR(image->color().a, 128 / 255.0f, 1e-5f);
  EXPECT_NEAR(group->alpha, 128 / 255.0f, 1e-5f);
  EXPECT_EQ(Eval("fallback"), "true");
  vm.DoString("LuaTween.ColorToAll(btn.transform, Engine.Color.New(255, 128, 0, 255), 0.2)");
  f.rt.StepSeconds(0.3);
  const engine::Color c = image->color();
  EXPECT_NEAR(c.r, 1, 1e-5f);
  EXPECT_NEAR(c.g, 128 / 255.0f, 1e-5f);
  EXPECT_NEAR(c.b, 0, 1e-5f);
  EXPECT_NEAR(c.a, 1, 1e-5f);
  // The child shows the new colour in its tint, while the root's image took it as its own color.
  const engine::Color tint = child->GetComponent<ui::Image>()->tint();
  EXPECT_NEAR(tint.g, 128 / 255.0f, 1e-3f);
  EXPECT_NEAR(tint.b, 0, 1e-3f);
}

// FadeToAll sets up its cross-fade in the tween's start event and works on tints, the root's
// included. An OnStart chained later takes the place of that set-up, so the tween still runs but
// nothing fades.
TEST_F(PresentationLua, FadeToAllCrossFadesTheSubtreeUnlessItsStartIsReplaced) {
  engine::SceneObject* child = f.Box("child", {0, 0}, {10, 10}, button->transform());
  engine::SceneObject* hidden = f.Box("hidden", {0, 0}, {10, 10}, button->transform());
  hidden->SetActive(false);
  vm.DoString("LuaTween.FadeToAll(btn.transform, 0, 0.5)");
  f.rt.StepSeconds(0.6);
  EXPECT_NEAR(child->GetComponent<ui::Image>()->tint().a, 0, 1e-3f);
  EXPECT_NEAR(button->sceneObject()->GetComponent<ui::Image>()->tint().a, 0, 1e-3f);
  EXPECT_EQ(hidden->GetComponent<ui::Image>()->tint().a, 1);  // inactive objects are left out
  // Back to full alpha, so that a second fade would show; the root is still at 0 and could prove
  // nothing.
  child->GetComponent<ui::Image>()->set_tint(engine::Color::white());
  vm.DoString("started = false; LuaTween.FadeToAll(btn.transform, 0, 0.5):OnStart(function() started = true end)");
  f.rt.StepSeconds(0.6);
  EXPECT_EQ(Eval("started"), "true");
  EXPECT_EQ(child->GetComponent<ui::Image>()->tint().a, 1);  // the later OnStart took the start event
}

TEST_F(PresentationLua, InitMovesLaterTweensToTheLateUpdateInUnscaledTime) {
  // Init affects tweens made after it, so this one has to be created first.
  vm.DoString("before = LuaTween.LocalMoveTo(btn.transform, Engine.Vector3.New(0, 0, 0), 1)");
  vm.DoString("LuaTween.Init(); t = LuaTween.NoneTo(nil, 1); done = false; t:OnComplete(function() done = true end)");
  // Scaled time now stands still, so the 1 s tween can finish within 1.1 s just by counting
  // unscaled time.
  f.rt.time().set_timeScale(0);
  f.rt.StepSeconds(1.1);
  EXPECT_EQ(Eval("done"), "true");               // ran on unscaled time
  EXPECT_EQ(Eval("before:IsPlaying()"), "true");  // the earlier one keeps scaled time
}

TEST_F(PresentationLua, UIEventListenersAccumulateAndFailuresLog) {
  engine::SceneObject* o = ui::testing::NewUiObject("controls", f.root());
  auto* slider = o->AddComponent<ui::Slider>();
  auto* toggle = o->AddComponent<ui::Toggle>();
  auto* dropdown = o->AddComponent<ui::Dropdown>();
  int scene = 0;
  // Stands for a listener wired up in the scene, which the script's remove call must leave alone.
  toggle->onValueChanged.AddPersistentListener([&](bool) { ++scene; });
  vm.SetGlobal("c", Value(o->transform()));
  vm.DoString(R"(
    order = {}
    UIEvent.AddSliderOnValueChange(c, function(v) order[#order + 1] = 'a' .. v end)
    UIEvent.AddSliderOnValueChange(c, function(v) order[#order + 1] = 'b' .. v end)
    UIEvent.AddToggleValueChange(c, function(on) order[#order + 1] = 'toggle' end)
    UIEvent.AddToggleValueChange(c, function(on) order[#order + 1] = 'toggle2' end)
    UIEvent.AddDropdownOptions(c, {'x', 'y', 'z'})
    UIEvent.AddDropdownOptions(c, {})
    UIEvent.AddDropdownValueChange(c, function(i) order[#order + 1] = 'pick' .. i end)
    UIEvent.SetScrollRectVerticalNormalizedPosition(c, 0.5)
    UIEvent.SetScrollRectHorizontalNormalizedPosition(c, 0.5)
    UIEvent.AddDropdownOptions(c, nil)
    UIEvent.AddSliderOnValueChange(nil, function() end)
    UIEvent.AddInputFieldOnEndEdit(c, function() end)  -- no input field: nothing
  )");
  // The listeners run inside each setter, in the order they were added, so the sequence of these
  // three calls fixes the expected text. 2 is the last of the three options, counted from 0.
  slider->set_value(0.5f);
  toggle->set_isOn(false);
  dropdown->set_value(2);
  EXPECT_EQ(Eval("table.concat(order, ',')"), "a0.5,b0.5,toggle,toggle2,pick2");
  EXPECT_EQ(dropdown->options.size(), 3u);
  vm.DoString("UIEvent.RemoveToggleValueChange(c)");
  toggle->set_isOn(true);
  EXPECT_EQ(Eval("#order"), "5");
  EXPECT_EQ(scene, 2);  // the scene's listener stays
  // A missing scroll rect, nil options and a nil transform each leave an Info line, and the script
  // runs on. A transform without an input field is passed over with no line.
  EXPECT_TRUE(f.rt.log().Contains(engine::LogLevel::Info, "function SetScrollRectVerticalNormalizedPosition is error: "));
  EXPECT_TRUE(f.rt.log().Contains(engine::LogLevel::Info, "function SetScrollRectHhorizontalNormalizedPosition is error: "));
  EXPECT_TRUE(f.rt.log().Contains(engine::LogLevel::Info, "function AddDropdownOptions is error: "));
  EXPECT_TRUE(f.rt.log().Contains(engine::LogLevel::Info, "function AddSliderOnValueChange is error: "));
  EXPECT_FALSE(f.rt.log().Contains("function AddInputFieldOnEndEdit"));
  EXPECT_EQ(Eval("UIEvent.New() ~= nil"), "true");
}

// Writes through the script members, then reads back the C++ state as well as the script's view,
// so a setter and its getter cannot hide each other's error. Colours run from 0 to 1 here, unlike
// the 0 to 255 of the tween calls.
TEST_F(PresentationLua, ManualInterfaceMembers) {
  engine::SceneObject* label = ui::testing::NewUiObject("label", button->transform(), {120, 30});
  auto* text = label->AddComponent<ui::Text>();
  vm.DoString(R"(
    local tf = btn.transform
    tf:SetText('label', 'hello')
    tf.width = 300
    btn:SetBtnEnable(false)
    img.color = Engine.Color.New(0, 1, 0, 1)
  )");
  EXPECT_EQ(button->sceneObject()->GetComponent<ui::Image>()->color(), engine::Color(0, 1, 0, 1));
  EXPECT_EQ(Eval("img.color.g"), "1");
  EXPECT_EQ(text->text, "hello");
  EXPECT_EQ(Eval("btn.transform:Find('label').text"), "hello");
  EXPECT_EQ(Eval("btn.transform.width"), "300");
  EXPECT_FALSE(button->interactable());
  EXPECT_EQ(Eval("btn.transform.interactable"), "false");
  // The button's own object has no Text, so it reads as empty instead of taking the child's.
  EXPECT_EQ(Eval("btn.transform.text"), "");
  // SetImage: a texture becomes a sprite over all of it; an empty name changes nothing.
  engine::res::Texture2D tex;
  tex.width = 64;
  tex.height = 32;
  vm.SetGlobal("tex", Value(&tex));
  vm.DoString("btn.transform:SetImage(tex); btn.transform:SetImage('')");
  auto* image = button->sceneObject()->GetComponent<ui::Image>();
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite()->texture.get(), &tex);
  // Read after SetImage(''), so the size also proves that the empty name kept the sprite.
  EXPECT_EQ(image->sprite()->rect[2], 64);
  EXPECT_EQ(image->sprite()->rect[3], 32);
  EXPECT_THROW(vm.DoString("btn.transform:SetImage(btn)"), engine::lua::LuaError);
}

}  // namespace
