#pragma once
// The two tweens the fish models offer the scripts: a text field's colour, and a move through
// one point to another along a Catmull-Rom path.

#include <functional>

#include "engine/core/transform.h"
#include "engine/math/color.h"
#include "engine/tween/tween.h"

namespace engine::ui {
class Text;
}

namespace fish {

// From the field's current colour to `color` in `time` seconds, with the default ease.
engine::tween::TweenRef TweenTextColor(engine::ui::Text* text, engine::Color color, float time);
// The world position from where it is through (x1, x2, 0) to (y1, y2, 0): a Catmull-Rom path of
// 10 samples per segment travelled at an even speed, linear ease, `time` seconds; `done` runs
// when the move completes.
engine::tween::TweenRef TweenPathMove(engine::Transform* t, float x1, float x2, float y1, float y2, float time,
                                      std::function<void()> done);

}  // namespace fish
