/*
 * Recolours, spreads or duplicates the vertices of a UI graphic's mesh. Each ModifyMesh reads the
 * mesh from the helper it is given and writes the result back there, so one effect can build on
 * another's output. The triangle stream has six vertices per quad and indexed access has four;
 * TextSpacing has to translate between the two. GradientAndOutlineControl only passes colours on
 * to its linked gradient and outline components.
 */
#include "presentation/mesh_effects.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/math/mathf.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/utf16.h"

namespace presentation {

using engine::Color;
using engine::Color32;
using engine::ui::UIVertex;

namespace {
Color32 Lerp32(Color32 a, Color32 b, float t) {
  t = engine::Mathf::Clamp01(t);
  // The subtraction is done in float, so a falling channel does not wrap, and the cast drops the
  // fraction: halfway from 0 to 255 gives 127.
  auto ch = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (static_cast<float>(y) - x) * t); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}
}  // namespace

void Gradient::ModifyMesh(VertexHelper& vh) {
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  if (stream.empty()) return;
  float low = stream[0].position.y, high = low;
  for (const UIVertex& v : stream) {
    low = std::min(low, v.position.y);
    high = std::max(high, v.position.y);
  }
  const float range = high - low;
  // With heights from 10 to 30, a vertex at 15 is a quarter of the way from the bottom colour to
  // the top one. A mesh without height takes the bottom colour throughout instead of dividing by
  // zero.
  for (UIVertex& v : stream) v.color = Lerp32(bottomColor, topColor, range > 0 ? (v.position.y - low) / range : 0);
  vh.AddUIVertexTriangleStream(stream);
}

void TextSpacing::ModifyMesh(VertexHelper& vh) {
  if (vh.currentVertCount() == 0) return;
  engine::ui::Text* text = sceneObject()->GetComponent<engine::ui::Text>();
  if (!text) {
    engine::Log::Error("Missing Text component");
    return;
  }
  const std::u16string units = engine::ui::ToUtf16(text->text);
  // One count per line, starting with one entry so that text without a newline still forms a line.
  std::vector<int> counts{0};
  for (char16_t u : units) {
    if (u == u'\n') counts.push_back(0);
    else ++counts.back();
  }
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  const int n = static_cast<int>(stream.size());
  int start = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    const bool lastOfSeveral = counts.size() > 1 && i + 1 == counts.size();
    // Lines other than the last of several count one more character for their newline: "ab",
    // newline, "cd" gives lengths 3 and 2. A single line gets the extra one as well, and the
    // bounds check below drops the indices past the stream's end.
    const Line line(start, counts[i] + (lastOfSeveral ? 0 : 1));
    // Begins six vertices in, because the first character of a line stays where it is.
    for (int j = line.StartVertexIndex() + 6; j <= line.EndVertexIndex(); ++j) {
      if (j < 0 || j >= n) continue;
      UIVertex v = stream[static_cast<size_t>(j)];
      // The division gives the character's place in its line: the vertex 13 places after the
      // line's start belongs to character 2 and moves by twice the spacing.
      v.position.x += _textSpacing * static_cast<float>((j - line.StartVertexIndex()) / 6);
      stream[static_cast<size_t>(j)] = v;
      const int quad = j / 6, pos = j % 6;
      static constexpr int kToQuad[6] = {0, 1, 2, -1, 3, -1};
      // Positions 3 and 5 of the six repeat corners already written, so they are skipped. Stream
      // vertex 10 is position 4 of quad 1 and goes to indexed vertex 7.
      if (kToQuad[pos] >= 0) vh.SetUIVertex(v, quad * 4 + kToQuad[pos]);
    }
    start = line.EndVertexIndex() + 1;
  }
}

void GradientColor::ModifyMesh(VertexHelper& vh) {
  const int n = vh.currentVertCount();
  if (n == 0) return;
  const bool vertical = direction_ == GradientDirection::Vertical;
  auto axis = [vertical](const UIVertex& v) { return vertical ? v.position.y : v.position.x; };
  float gmin = std::numeric_limits<float>::max(), gmax = std::numeric_limits<float>::lowest();
  // Measures the gradient on the graphic's rectangle, so content smaller than the rectangle shows
  // only part of the colour range.
  if (mode_ == GradientMode::GlobalFullRect) {
    engine::ui::Graphic* g = graphic();
    engine::ui::RectTransform* rt = g ? g->rectTransform() : nullptr;
    const engine::Rect r = rt ? rt->rect() : engine::Rect();
    gmin = vertical ? r.yMin() : r.xMin();
    gmax = vertical ? r.yMax() : r.xMax();
  } else {
    UIVertex v;
    for (int i = 0; i < n; ++i) {
      vh.PopulateUIVertex(v, i);
      gmin = std::min(gmin, axis(v));
      gmax = std::max(gmax, axis(v));
    }
  }
  UIVertex v;
  for (int q = 0; q < n; q += 4) {
    float lo = gmin, hi = gmax;
    const int end = std::min(n, q + 4);
    // Measures each group of four vertices by itself, so every quad runs through its own gradient.
    if (mode_ == GradientMode::Local) {
      lo = std::numeric_limits<float>::max();
      hi = std::numeric_limits<float>::lowest();
      for (int i = q; i < end; ++i) {
        vh.PopulateUIVertex(v, i);
        lo = std::min(lo, axis(v));
        hi = std::max(hi, axis(v));
      }
    }
    const float range = hi - lo;
    for (int i = q; i < end; ++i) {
      vh.PopulateUIVertex(v, i);
      // An empty range falls back to 0, which gives the second colour when vertical and the first
      // when horizontal.
      const float t = range > 0 ? (axis(v) - lo) / range : 0;
      // Vertical: the first colour at the top; horizontal: at the left.
      const Color grad = vertical ? Color::Lerp(m_SecondColor, m_FirstColor, t) : Color::Lerp(m_FirstColor, m_SecondColor, t);
      const Color base = v.color;
      // Modes other than additive and multiply replace the vertex's colour with the gradient.
      Color out = grad;
      if (color_mode_ == ColorMode::Additive) out = base + grad;
      else if (color_mode_ == ColorMode::Multiply) out = base * grad;
      if (use_alpha_) out.a *= base.a;
      v.color = Color32(out);
      vh.SetUIVertex(v, i);
    }
  }
}

void GradientColor::RebuildNow() {
  if (engine::ui::Graphic* g = graphic()) g->Rebuild();
}

void BetterOutline::ModifyMesh(VertexHelper& vh) {
  std::vector<UIVertex> src, out;
  vh.GetUIVertexStream(src);
  const engine::Vector2 d = effectDistance();
  const float dirs[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
  for (const auto& k : dirs) AddCopy(out, src, d.x * k[0], d.y * k[1]);
  // The originals go in last so that they are drawn over the eight shifted copies. The stream
  // grows ninefold: a quad's 6 vertices become 54.
  out.insert(out.end(), src.begin(), src.end());
  vh.AddUIVertexTriangleStream(out);
}

// Stores the colours without asking for a rebuild, so the mesh keeps its old ones until it is next
// rebuilt, for instance through RebuildNow. An unset link throws before either colour is changed.
void GradientAndOutlineControl::SetGradientColor(Color firstColor, Color secondColor) {
  GradientColor* g = gc.get();
  if (!g) throw std::runtime_error("gc is not set");
  g->m_FirstColor = firstColor;
  g->m_SecondColor = secondColor;
}

void GradientAndOutlineControl::SetOutlineColor(Color outlineColor) {
  engine::ui::Outline* o = ol.get();
  if (!o) throw std::runtime_error("ol is not set");
  o->set_effectColor(outlineColor);
}

}  // namespace presentation
