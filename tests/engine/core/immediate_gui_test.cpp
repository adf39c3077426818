/*
 * Checks how the immediate-mode interface turns injected input into events and how buttons react
 * to them. In each frame every enabled panel's OnGUI runs once per event, ending with a repaint
 * that also records what was drawn. Tests find controls in that record, so a control must have
 * been through one Step before it can be looked up or clicked. Panels write the events they see
 * into the fixture's shared list, which Take() joins and clears.
 */
#include "engine/core/immediate_gui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "tests/engine/core/gui_clicks.h"

namespace engine {
namespace {

// Gives each event a short token: "down0x1" is button 0 with click count 1, and "key97" is key
// code 97.
std::string Describe(const GuiEvent& e) {
  switch (e.type) {
    case GuiEventType::KeyDown: return "key" + std::to_string(static_cast<int>(e.keyCode));
    case GuiEventType::MouseDown: return "down" + std::to_string(e.button) + "x" + std::to_string(e.clickCount);
    case GuiEventType::MouseUp: return "up" + std::to_string(e.button);
    case GuiEventType::Repaint: return "repaint";
    case GuiEventType::Used: return "used";
    case GuiEventType::None: return "none";
  }
  // Reached only by a value outside the enumerators above. With no default case, compilers can
  // warn when a new one is left out.
  return "?";
}

// Writes every interface event it sees, then runs its panel.
struct Panel : Behaviour {
  std::string id;
  // Null turns recording off for this panel.
  std::vector<std::string>* seen = nullptr;
  std::function<void(ImmediateGui&)> draw;
  // The event is recorded before draw runs. A panel's own entry therefore shows the event as it
  // arrived, and a button that uses it up changes only what later panels record.
  void OnGUI() override {
    ImmediateGui& gui = Runtime::Get().gui();
    if (seen) seen->push_back(id + ":" + Describe(gui.current()));
    if (draw) draw(gui);
  }
};

struct GuiTest : ::testing::Test {
  TestRuntime rt{0.01};
  std::vector<std::string> seen;
  // A known height of 600 makes the conversions between pointer and interface positions
  // predictable.
  GuiTest() { rt.screen().SetResolution(800, 600); }
  // Without an object to attach to, the panel gets a new one named after its id.
  Panel* Add(const std::string& id, SceneObject* on = nullptr) {
    auto* p = (on ? on : SceneObject::Create(id))->AddComponent<Panel>();
    p->id = id;
    p->seen = &seen;
    return p;
  }
  std::string Take() {
    std::string out;
    for (const auto& s : seen) out += (out.empty() ? "" : " ") + s;
    seen.clear();
    return out;
  }
};

TEST_F(GuiTest, EachFrameSendsItsKeysPressesAndReleasesThenARepaintToEveryEnabledPanelInOrder) {
  Add("a");
  Panel* b = Add("b");
  Panel* off = Add("off");
  off->set_enabled(false);
  SceneObject* hidden = SceneObject::Create("hidden");
  Add("h", hidden);
  hidden->SetActive(false);
  rt.Step();
  EXPECT_EQ(Take(), "a:repaint b:repaint");
  // B is pressed before A, yet key 97 is expected before 98: keys pressed in one frame arrive by
  // code, not by order of pressing.
  rt.input().PressKey(KeyCode::B);
  rt.input().PressKey(KeyCode::A);
  rt.input().MoveMouse({100, 500});
  rt.input().PressMouseButton(0);
  rt.Step();
  // Each event passes through both panels before the next one starts: keys first, then the mouse,
  // then the repaint.
  EXPECT_EQ(Take(), "a:key97 b:key97 a:key98 b:key98 a:down0x1 b:down0x1 a:repaint b:repaint");
  EXPECT_EQ(rt.gui().current().type, GuiEventType::None);  // outside the pass
  b->set_enabled(false);
  off->set_enabled(true);  // joins at the end of the list
  rt.input().ReleaseMouseButton(0);
  rt.input().ReleaseKey(KeyCode::A);
  rt.Step();
  // The mouse release is an event, but the key release produces none. off now comes after a, and b
  // has dropped out.
  EXPECT_EQ(Take(), "a:up0 off:up0 a:repaint off:repaint");
}

TEST_F(GuiTest, PositionsAreFromTheTopLeft) {
  Vector2 at;
  Panel* p = Add("p");
  p->draw = [&](ImmediateGui& g) {
    // Ignoring other events keeps the repaint from overwriting the position of the press.
    if (g.current().isMouse()) at = g.current().mousePosition;
  };
  rt.Step();
  rt.input().MoveMouse({30, 500});
  rt.input().PressMouseButton(1);
  rt.Step();
  // The pointer's y counts from the bottom and the interface's from the top: 600 - 500 = 100.
  // ToPointer turns it back.
  EXPECT_EQ(at, Vector2(30, 100));
  EXPECT_EQ(rt.gui().ToPointer(at), Vector2(30, 500));
}

TEST_F(GuiTest, PressesOfOneButtonWithinTheDoubleClickTimeCountUp) {
  struct Press {
    double gapBefore;  // seconds since the previous press
    int button;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::string counts;
  } cases[] = {
      {"a double click", {{1, 0}, {0.1, 0}}, "1 2"},
      {"at the limit", {{1, 0}, {0.3, 0}}, "1 2"},
      {"too slow", {{1, 0}, {0.4, 0}}, "1 1"},
      {"a triple click", {{1, 0}, {0.1, 0}, {0.1, 0}}, "1 2 3"},
      {"another button starts again", {{1, 0}, {0.1, 1}, {0.1, 1}}, "1 1 2"},
  };
  Panel* p = Add("p");
  std::string counts;
  p->draw = [&](ImmediateGui& g) {
    if (g.current().type == GuiEventType::MouseDown)
      counts += (counts.empty() ? "" : " ") + std::to_string(g.current().clickCount);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    counts.clear();
    for (const Press& press : c.presses) {
      // The press lands in the frame after the gap; its release comes with the next one.
      rt.StepTime(press.gapBefore - 0.01);
      // For a gap of 0.3 the step above takes 0.29 s and the press frame 0.01 s, so successive
      // presses are exactly the gap apart.
      rt.input().PressMouseButton(press.button);
      rt.StepTime(0.01);
      rt.input().ReleaseMouseButton(press.button);
    }
    // Delivers the last release, so the next case starts with the button up.
    rt.Step();
    EXPECT_EQ(counts, c.counts);
  }
}

TEST_F(GuiTest, AButtonFiresOnceWhenBothItsPressAndReleaseLandOnIt) {
  Panel* p = Add("p");
  std::vector<std::string> fired;
  p->draw = [&](ImmediateGui& g) {
    for (const char* t : {"one", "two", "three"})
      if (g.Button(t)) fired.push_back(t);
    if (g.Button(Rect(400, 400, 50, 20), "free")) fired.push_back("free");
  };
  // Nothing can be found until a repaint has drawn it.
  rt.Step();
  const GuiDrawn *one = rt.gui().Find("one"), *two = rt.gui().Find("two");
  ASSERT_TRUE(one && two && rt.gui().Find("three") && rt.gui().Find("free"));
  EXPECT_EQ(rt.gui().drawn().size(), 4u);
  EXPECT_EQ(one->rect, Rect(10, 10, 200, 30));  // a column from the top left
  // Rows are 30 high with 4 between them: 10 + 30 + 4 = 44.
  EXPECT_EQ(two->rect, Rect(10, 44, 200, 30));
  auto pointer = [&](const char* text) { return rt.gui().ToPointer(rt.gui().Find(text)->rect.center()); };
  const Vector2 outside = rt.gui().ToPointer({600, 300});
  struct Case {
    const char* name;
    Vector2 press, release;
    int button;
    bool sameFrame;
    std::vector<std::string> fired;
  } cases[] = {
      {"a click", pointer("two"), pointer("two"), 0, false, {"two"}},
      {"within one frame", pointer("free"), pointer("free"), 0, true, {"free"}},
      {"pressed elsewhere", outside, pointer("two"), 0, false, {}},
      {"released elsewhere", pointer("two"), outside, 0, false, {}},
      {"moved to another button", pointer("one"), pointer("two"), 0, false, {}},
      {"the secondary button", pointer("two"), pointer("two"), 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fired.clear();
    rt.input().MoveMouse(c.press);
    rt.input().PressMouseButton(c.button);
    // When skipped, press and release reach the interface in the same frame, and the button must
    // still fire.
    if (!c.sameFrame) rt.Step();
    rt.input().MoveMouse(c.release);
    rt.input().ReleaseMouseButton(c.button);
    // The first step handles the release; the second would show a button that fires again.
    rt.Step(2);
    EXPECT_EQ(fired, c.fired);
  }
  fired.clear();
  EXPECT_TRUE(testing::ClickDrawn(rt, "three"));
  EXPECT_EQ(fired, std::vector<std::string>{"three"});
}

TEST_F(GuiTest, AButtonTakesItsPressFromLaterPanelsAndWhatIsNotDrawnIsGone) {
  bool show = true;
  Panel* front = Add("front");
  // Only the panel behind records, so the list shows what the button in front leaves for it.
  front->seen = nullptr;
  front->draw = [&](ImmediateGui& g) {
    if (show) g.Button("go");
  };
  Panel* back = Add("back");
  rt.Step();
  seen.clear();
  ASSERT_TRUE(testing::ClickDrawn(rt, "go"));
  // One used and one repaint for each of the two frames: the button takes the release as well as
  // the press.
  EXPECT_EQ(Take(), "back:used back:repaint back:used back:repaint");
  show = false;
  rt.Step();
  // The drawn list is rebuilt by each repaint, so the hidden button is gone after one step and
  // ClickDrawn finds nothing to press.
  EXPECT_TRUE(rt.gui().drawn().empty());
  EXPECT_FALSE(testing::ClickDrawn(rt, "go"));
  (void)back;
}

TEST_F(GuiTest, APanelThatThrowsIsLoggedAndTheOthersStillRun) {
  Panel* bad = Add("bad");
  bad->draw = [](ImmediateGui&) { throw std::runtime_error("broken panel"); };
  Add("good");
  rt.Step(2);
  // The bad panel records its event and then throws. It appears again in the second frame, so
  // throwing does not disable it.
  EXPECT_EQ(Take(), "bad:repaint good:repaint bad:repaint good:repaint");
  EXPECT_TRUE(rt.log().Contains("OnGUI of"));
  EXPECT_TRUE(rt.log().Contains("broken panel"));
}

}  // namespace
}  // namespace engine
