/*
 * Lays text out as one quad per UTF-16 unit, walking right from the rectangle's top left and down
 * at line feeds.
 */
#include "engine/ui/text.h"

#include "engine/ui/rect_transform.h"
#include "engine/ui/utf16.h"

namespace engine::ui {

std::unique_ptr<Component> Text::Clone() const {
  // The copy's built_ starts empty, so any non-empty text counts as changed until its first build.
  auto c = std::make_unique<Text>();
  CopyGraphicTo(*c);
  c->maskable = maskable;
  c->text = text;
  c->fontSize = fontSize;
  c->lineSpacing = lineSpacing;
  return c;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  // Records what the mesh shows; ContentChanged compares against it.
  built_ = text;
  Rect r;
  if (RectTransform* rt = rectTransform()) r = rt->rect();
  const std::u16string units = ToUtf16(text);
  const Color32 c(color());
  const float size = static_cast<float>(fontSize);
  float x = r.xMin();
  float top = r.yMax();
  for (char16_t u : units) {
    // The empty quad keeps quad n matched to unit n.
    const float w = u == u'\n' ? 0 : advance();
    const UIVertex quad[4] = {
        {{x, top, 0}, c, {0, 1}},
        {{x + w, top, 0}, c, {1, 1}},
        {{x + w, top - size, 0}, c, {1, 0}},
        {{x, top - size, 0}, c, {0, 0}},
    };
    vh.AddUIVertexQuad(quad);
    if (u == u'\n') {
      x = r.xMin();
      top -= size * lineSpacing;
    } else {
      x += w;
    }
  }
}

}  // namespace engine::ui
