/*
 * Checks control events, the value rules of the single controls and how canvas groups decide
 * whether a button is usable. Values are set directly, with no pointer input or frames in between,
 * so clamping, listeners and linked controls have to respond inside the setter. Listeners append
 * to local lists, which record both the values sent and the calls that sent nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/controls.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

TEST(ControlEvent, PersistentFirstThenRuntimeInOrderAndRemoveKeepsPersistent) {
  TestRuntime rt;
  ControlEvent<int> e;
  std::vector<std::string> seen;
  // This listener is added before the persistent one but must be called after it: the kind of
  // listener comes first, the order of adding second.
  e.AddListener([&](int v) { seen.push_back("r1:" + std::to_string(v)); });
  e.AddPersistentListener([&](int v) { seen.push_back("scene:" + std::to_string(v)); });
  // Placed between two good listeners, so r2 is reached only if the exception is caught for each
  // listener and not around the whole call.
  e.AddListener([&](int) { throw std::runtime_error("bad listener"); });
  e.AddListener([&](int v) { seen.push_back("r2:" + std::to_string(v)); });
  e.Invoke(7);
  EXPECT_EQ(seen, (std::vector<std::string>{"scene:7", "r1:7", "r2:7"}));
  EXPECT_TRUE(rt.log().Contains("bad listener"));
  e.RemoveAllListeners();
  seen.clear();
  e.Invoke(8);
  EXPECT_EQ(seen, (std::vector<std::string>{"scene:8"}));
}

TEST(Controls, ValuesClampAndFireOnChangeOnly) {
  UiFixture f;
  SceneObject* o = testing::NewUiObject("c", f.root());
  std::vector<float> floats;
  std::vector<int> ints;
  std::vector<std::string> texts;

  auto* slider = o->AddComponent<Slider>();
  slider->onValueChanged.AddListener([&](float v) { floats.push_back(v); });
  slider->set_maxValue(10);
  slider->set_value(4.5f);
  slider->set_value(4.5f);
  slider->set_value(20);
  slider->wholeNumbers = true;
  // The repeated 4.5 sends nothing, 20 is clamped to 10, and 2.6 becomes 3 now that whole numbers
  // are on. Listeners get the adjusted value, not the one passed in.
  slider->set_value(2.6f);
  EXPECT_EQ(floats, (std::vector<float>{4.5f, 10, 3}));

  SceneObject* d = testing::NewUiObject("d", f.root());
  auto* dropdown = d->AddComponent<Dropdown>();
  auto* caption = testing::NewUiObject("cap", d->transform())->AddComponent<Text>();
  dropdown->captionText = Ref<Text>(caption);
  dropdown->onValueChanged.AddListener([&](int v) { ints.push_back(v); });
  dropdown->AddOptions({"a", "b"});
  // An empty list adds no option, so "c" lands at index 2.
  dropdown->AddOptions({});
  dropdown->AddOptions({"c"});
  ASSERT_EQ(dropdown->options.size(), 3u);
  EXPECT_EQ(dropdown->options[2].text, "c");
  dropdown->set_value(9);  // clamped to the last option
  EXPECT_EQ(caption->text, "c");
  // Negative input is clamped to index 0, so the listener has seen 2 and then 0.
  dropdown->set_value(-3);
  EXPECT_EQ(ints, (std::vector<int>{2, 0}));
  dropdown->ClearOptions();
  EXPECT_TRUE(dropdown->options.empty());
  // With no options left there is no last index to clamp to, and the value has to stay at 0.
  dropdown->set_value(1);
  EXPECT_EQ(dropdown->value(), 0);

  SceneObject* i = testing::NewUiObject("i", f.root());
  auto* input = i->AddComponent<InputField>();
  input->onValueChanged.AddListener([&](std::string t) { texts.push_back("v:" + t); });
  input->onEndEdit.AddListener([&](std::string t) { texts.push_back("end:" + t); });
  input->characterLimit = 3;
  // The limit counts characters, not bytes: two letters and one three-byte character fit, which
  // makes 5 bytes. The literal is split because the c after \xAD would otherwise be read as
  // another hex digit.
  input->set_text("ab\xE4\xB8\xAD" "cd");
  input->DeactivateInputField();
  EXPECT_EQ(texts, (std::vector<std::string>{"v:ab\xE4\xB8\xAD", "end:ab\xE4\xB8\xAD"}));

  auto* bar = testing::NewUiObject("s", f.root())->AddComponent<Scrollbar>();
  bar->set_value(1.5f);
  EXPECT_EQ(bar->value(), 1);
  auto* scroll = testing::NewUiObject("sv", f.root())->AddComponent<ScrollRect>();
  scroll->verticalScrollbar = Ref<Scrollbar>(bar);
  // The linked scrollbar follows with the same number, not inverted, and gives up its earlier
  // value of 1.
  scroll->set_verticalNormalizedPosition(0.25f);
  EXPECT_EQ(bar->value(), 0.25f);
  scroll->set_horizontalNormalizedPosition(-1);
  EXPECT_EQ(scroll->horizontalNormalizedPosition(), 0);
}

TEST(Selectable, CanvasGroupsOverruleInteractable) {
  UiFixture f;
  SceneObject* panel = testing::NewUiObject("panel", f.root());
  auto* group = panel->AddComponent<CanvasGroup>();
  SceneObject* inner = testing::NewUiObject("inner", panel->transform());
  auto* innerGroup = inner->AddComponent<CanvasGroup>();
  auto* button = testing::NewUiObject("b", inner->transform())->AddComponent<Button>();
  struct Case {
    // self is the button's own flag, inner the nearer group and outer the farther one. One false
    // is enough to disable the button, unless the inner group ignores its parents, which keeps
    // outer from counting, as in the last row.
    bool self, inner, outer, ignoreParents, expected;
  };
  const Case cases[] = {
      {true, true, true, false, true},   {false, true, true, false, false}, {true, false, true, false, false},
      {true, true, false, false, false}, {true, true, false, true, true},
  };
  for (const Case& c : cases) {
    // Each case sets all four inputs, so no row depends on the one before it.
    button->set_interactable(c.self);
    innerGroup->interactable = c.inner;
    innerGroup->ignoreParentGroups = c.ignoreParents;
    group->interactable = c.outer;
    EXPECT_EQ(button->IsInteractable(), c.expected);
  }
}

}  // namespace
}  // namespace engine::ui
