#pragma once
// Mesh effects of interface graphics (run in the graphic's rebuild) and the control that lets
// scripts set a gradient's and an outline's colours.

#include "engine/math/color.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace presentation {

using engine::ui::VertexHelper;

// A vertical blend from bottomColor to topColor over the lowest..highest vertex. When every
// vertex shares one height, all take bottomColor.
class Gradient : public engine::ui::BaseMeshEffect {
 public:
  engine::Color32 topColor{255, 255, 255, 255};
  engine::Color32 bottomColor{0, 0, 0, 255};
  void ModifyMesh(VertexHelper& vh) override;
};

// Extra room between the characters of each line of the text on the object.
class TextSpacing : public engine::ui::BaseMeshEffect {
 public:
  float _textSpacing = 1;
  struct Line {
    Line(int start, int count) : _startVertexIndex(start), _endVertexIndex(start + 6 * count - 1), _vertexCount(6 * count) {}
    int StartVertexIndex() const { return _startVertexIndex; }
    int EndVertexIndex() const { return _endVertexIndex; }
    int VertexCount() const { return _vertexCount; }

   private:
    int _startVertexIndex, _endVertexIndex, _vertexCount;
  };
  void ModifyMesh(VertexHelper& vh) override;
};

enum class GradientMode { Local = 0, GlobalTextArea = 1, GlobalFullRect = 2 };
enum class GradientDirection { Vertical = 0, Horizontal = 1 };
enum class ColorMode { Override = 0, Additive = 1, Multiply = 2 };

// Two-colour gradient: per glyph quad, over the text's area or over the graphic's rectangle;
// vertical (first at the top) or horizontal (first at the left). The properties ask for a
// rebuild; the two colour fields do not.
class GradientColor : public engine::ui::BaseMeshEffect {
 public:
  engine::Color m_FirstColor = engine::Color::white();
  engine::Color m_SecondColor = engine::Color::black();

  GradientMode gradientMode() const { return mode_; }
  void set_gradientMode(GradientMode m) { mode_ = m; Dirty(); }
  GradientDirection gradientDirection() const { return direction_; }
  void set_gradientDirection(GradientDirection d) { direction_ = d; Dirty(); }
  ColorMode colorMode() const { return color_mode_; }
  void set_colorMode(ColorMode m) { color_mode_ = m; Dirty(); }
  engine::Color firstColor() const { return m_FirstColor; }
  void set_firstColor(engine::Color c) { m_FirstColor = c; Dirty(); }
  engine::Color secondColor() const { return m_SecondColor; }
  void set_secondColor(engine::Color c) { m_SecondColor = c; Dirty(); }
  bool useGraphicAlpha() const { return use_alpha_; }
  void set_useGraphicAlpha(bool on) { use_alpha_ = on; Dirty(); }

  void ModifyMesh(VertexHelper& vh) override;
  // The scripts' way to run the step: rebuilds the graphic now.
  void RebuildNow();

 private:
  void Dirty() {
    if (engine::ui::Graphic* g = graphic()) g->SetVerticesDirty();
  }
  GradientMode mode_ = GradientMode::Local;
  GradientDirection direction_ = GradientDirection::Vertical;
  ColorMode color_mode_ = ColorMode::Override;
  bool use_alpha_ = false;
};

// An outline copied in eight directions.
class BetterOutline : public engine::ui::Shadow {
 public:
  void ModifyMesh(VertexHelper& vh) override;
};

class GradientAndOutlineControl : public engine::Behaviour {
 public:
  engine::Ref<GradientColor> gc;
  engine::Ref<engine::ui::Outline> ol;
  engine::Ref<engine::ui::Text> text;
  // Writes the two colour fields only: seen at the next rebuild for another reason.
  void SetGradientColor(engine::Color firstColor, engine::Color secondColor);
  // Through the outline's property: a rebuild follows.
  void SetOutlineColor(engine::Color outlineColor);
};

}  // namespace presentation
