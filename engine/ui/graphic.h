#pragma once
// Graphics of the interface as data: a colour, a material, a rectangle and the vertices they
// rebuild into. A graphic marked dirty rebuilds in its late update (before the render phase):
// it fills its vertices, then every active and enabled mesh effect on its object rewrites them,
// in component order. The display tint is a factor applied on top of the colour, with timed
// cross-fades.

#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/res/assets.h"
#include "engine/ui/vertex_helper.h"

namespace engine::ui {

class Canvas;
class RectTransform;

class Graphic : public Behaviour {
 public:
  Color color() const { return color_; }
  void set_color(Color c);
  res::Material* material() const { return material_.get(); }
  void set_material(res::Material* m);
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  // The nearest canvas at or above the object.
  Canvas* canvas() const;

  void SetVerticesDirty() { vertices_dirty_ = true; }
  void SetMaterialDirty() { material_dirty_ = true; }
  bool verticesDirty() const { return vertices_dirty_; }
  // Rebuilds now: fills the vertices and runs the mesh effects.
  void Rebuild();
  // The vertices of the last rebuild.
  const VertexHelper& mesh() const { return mesh_; }
  int rebuildCount() const { return rebuild_count_; }

  // The display tint and its cross-fades (alpha only, or the colour with or without alpha).
  Color tint() const { return tint_; }
  void set_tint(Color c) { tint_ = c; fade_left_ = 0; }
  Color displayColor() const { return color_ * tint_; }
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);

 protected:
  // Fills the vertices; the default is one quad over the rectangle in the colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // Texts rebuild when their text changed behind their back.
  virtual bool ContentChanged() const { return false; }
  // What a copy of the object keeps: colour, material, tint, the raycast and enabled flags (the
  // copy rebuilds its own vertices).
  void CopyGraphicTo(Graphic& c) const;
  void OnEnable() override { SetVerticesDirty(); }
  void Update() override;
  void LateUpdate() override;

 private:
  Color color_ = Color::white();
  Ref<res::Material> material_;
  bool vertices_dirty_ = true;
  bool material_dirty_ = true;
  VertexHelper mesh_;
  int rebuild_count_ = 0;

  Color tint_ = Color::white();
  Color fade_from_, fade_to_;
  float fade_length_ = 0, fade_left_ = 0;
  bool fade_unscaled_ = false;
};

// An effect that rewrites a graphic's vertices at each rebuild.
class BaseMeshEffect : public Behaviour {
 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;
  Graphic* graphic() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// A copy of the vertices behind them, offset and in the effect colour.
class Shadow : public BaseMeshEffect {
 public:
  Color effectColor() const { return effect_color_; }
  void set_effectColor(Color c);
  Vector2 effectDistance() const { return effect_distance_; }
  void set_effectDistance(Vector2 d);
  bool useGraphicAlpha = true;
  void ModifyMesh(VertexHelper& vh) override;

 protected:
  // Appends to `out` a copy of `src` moved by (x, y), in the effect colour.
  void AddCopy(std::vector<UIVertex>& out, const std::vector<UIVertex>& src, float x, float y) const;

 private:
  Color effect_color_{0, 0, 0, 0.5f};
  Vector2 effect_distance_{1, -1};
};

// Four copies: the shadow's offset to each diagonal.
class Outline : public Shadow {
 public:
  void ModifyMesh(VertexHelper& vh) override;
};

// A graphic that masks can clip (the flag is kept; nothing is clipped headless).
class MaskableGraphic : public Graphic {
 public:
  bool maskable = true;
};

class Image : public MaskableGraphic {
 public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  Type type = Type::Simple;
  float fillAmount = 1;
  res::Sprite* sprite() const { return sprite_.get(); }
  void set_sprite(res::Sprite* s) { sprite_ = Ref<res::Sprite>(s); SetVerticesDirty(); }
  // A sprite made at run time, kept by the image for as long as it shows it.
  void SetOwnedSprite(std::unique_ptr<res::Sprite> s) {
    set_sprite(s.get());
    owned_ = std::move(s);
  }

 private:
  Ref<res::Sprite> sprite_;
  std::unique_ptr<res::Sprite> owned_;
};

class RawImage : public MaskableGraphic {
 public:
  res::Texture* texture() const { return texture_.get(); }
  void set_texture(res::Texture* t) { texture_ = Ref<res::Texture>(t); SetVerticesDirty(); }

 private:
  Ref<res::Texture> texture_;
};

}  // namespace engine::ui
