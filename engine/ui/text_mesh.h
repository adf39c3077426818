/*
 * Holds the settings of a 3D text as plain data, together with the enumerations for placing and
 * wrapping text.
 */
#pragma once
// Text placement enumerations, and the 3D text component as data (nothing is drawn headless).

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/math/color.h"

namespace engine::ui {

// Values run row by row, three columns each: MiddleRight is 1 x 3 + 2 = 5.
enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class TextMesh : public Component {
 public:
  std::string text;
  int fontSize = 0;  // 0: the font's own size
  float characterSize = 1;
  float lineSpacing = 1;
  float offsetZ = 0;
  Color color{1, 1, 1, 1};
  TextAnchor anchor = TextAnchor::UpperLeft;
  bool richText = true;

  // Fields are copied by hand, so a new one must be added here or clones get its default.
  std::unique_ptr<Component> Clone() const override {
    auto c = std::make_unique<TextMesh>();
    c->text = text;
    c->fontSize = fontSize;
    c->characterSize = characterSize;
    c->lineSpacing = lineSpacing;
    c->offsetZ = offsetZ;
    c->color = color;
    c->anchor = anchor;
    c->richText = richText;
    return c;
  }
};

}  // namespace engine::ui
