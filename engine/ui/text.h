#pragma once
// A text field of the interface. Its vertices come from a deterministic generator with fixed
// metrics: one quad per UTF-16 unit, line feeds included (a quad of no width), each character
// advancing half the font size, lines fontSize x lineSpacing apart from the top left of the
// rectangle. Writing `text` directly is seen at the next late update.

#include <memory>
#include <string>

#include "engine/ui/graphic.h"

namespace engine::ui {

class Text : public MaskableGraphic {
 public:
  std::string text;
  int fontSize = 14;
  float lineSpacing = 1;

  void set_text(std::string t) {
    text = std::move(t);
    SetVerticesDirty();
  }
  // Width of one character of the generator.
  float advance() const { return static_cast<float>(fontSize) * 0.5f; }
  // Copied with its object (templates made into bubbles, labels, ...).
  std::unique_ptr<Component> Clone() const override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  bool ContentChanged() const override { return text != built_; }

 private:
  std::string built_;
};

}  // namespace engine::ui
