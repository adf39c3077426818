#pragma once
// Clicks a control of the immediate-mode interface through the injected input, found by the
// text it showed in the last repaint.

#include <string_view>

#include "engine/core/test_runtime.h"

namespace engine::testing {

// Press on the control's centre in one frame, release in the next; false (and no input) when
// the last repaint drew nothing showing `text`.
inline bool ClickDrawn(TestRuntime& rt, std::string_view text) {
  const GuiDrawn* d = rt.gui().Find(text);
  if (!d) return false;
  rt.input().MoveMouse(rt.gui().ToPointer(d->rect.center()));
  rt.input().PressMouseButton(0);
  rt.Step();
  rt.input().ReleaseMouseButton(0);
  rt.Step();
  return true;
}

}  // namespace engine::testing
