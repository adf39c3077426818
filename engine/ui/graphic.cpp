/*
 * Builds the mesh of a visible element and fades its tint. Changes to colour or effects mark the
 * vertices dirty, and LateUpdate then rebuilds once, however many changes came before it. Rebuild
 * fills the mesh through OnPopulateMesh and passes it to the mesh effects on the same object,
 * which add their shadow or outline copies. Fades move only tint_, frame by frame in Update, and
 * don't request a rebuild.
 */
#include "engine/ui/graphic.h"

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

void Graphic::set_color(Color c) {
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

void Graphic::set_material(res::Material* m) {
  material_ = Ref<res::Material>(m);
  SetMaterialDirty();
}

void Graphic::CopyGraphicTo(Graphic& c) const {
  c.color_ = color_;
  c.material_ = material_;
  c.tint_ = tint_;
  c.raycastTarget = raycastTarget;
  c.set_enabled(enabled());
}

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }

Canvas* Graphic::canvas() const {
  for (Transform* t = transform(); t; t = t->parent())
    if (Canvas* c = t->sceneObject()->GetComponent<Canvas>()) return c;
  return nullptr;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r;
  if (RectTransform* rt = rectTransform()) r = rt->rect();
  const Color32 c(color_);
  // Corners run clockwise from the top left, with texture v = 1 at the top.
  const UIVertex quad[4] = {
      {{r.xMin(), r.yMax(), 0}, c, {0, 1}},
      {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
      {{r.xMax(), r.yMin(), 0}, c, {1, 0}},
      {{r.xMin(), r.yMin(), 0}, c, {0, 0}},
  };
  vh.AddUIVertexQuad(quad);
}

void Graphic::Rebuild() {
  // Cleared before the work, so a change flagged while the mesh is being built leads to another
  // rebuild.
  vertices_dirty_ = false;
  material_dirty_ = false;
  ++rebuild_count_;
  OnPopulateMesh(mesh_);
  if (!sceneObject()) return;
  // Effects run in component order, each on the mesh left by the one before.
  for (Component* c : sceneObject()->GetAllComponents()) {
    auto* fx = dynamic_cast<BaseMeshEffect*>(c);
    if (fx && fx->isActiveAndEnabled()) Runtime::Guard("ModifyMesh", fx, [&] { fx->ModifyMesh(mesh_); });
  }
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  Color to = target;
  if (!useAlpha) to.a = tint_.a;
  // Written this way round so that NaN also jumps straight to the target; fade_length_ is then
  // never zero when Update divides by it.
  if (!(duration > 0)) {
    tint_ = to;
    fade_left_ = 0;
    return;
  }
  // Starts from the current tint, so a fade that interrupts another continues without a jump.
  fade_from_ = tint_;
  fade_to_ = to;
  fade_length_ = fade_left_ = duration;
  fade_unscaled_ = ignoreTimeScale;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  Color to = tint_;
  to.a = alpha;
  CrossFadeColor(to, duration, ignoreTimeScale, true);
}

void Graphic::Update() {
  if (fade_left_ <= 0) return;
  Time& time = Runtime::Get().time();
  fade_left_ -= fade_unscaled_ ? time.unscaledDeltaTime() : time.deltaTime();
  if (fade_left_ <= 0) {
    tint_ = fade_to_;
    fade_left_ = 0;
    return;
  }
  // The share of the fade already done: with 0.5 of 2 seconds left it is 0.75.
  tint_ = Color::Lerp(fade_from_, fade_to_, 1 - fade_left_ / fade_length_);
}

void Graphic::LateUpdate() {
  if (vertices_dirty_ || ContentChanged()) Rebuild();
}

Graphic* BaseMeshEffect::graphic() const { return sceneObject() ? sceneObject()->GetComponent<Graphic>() : nullptr; }

void BaseMeshEffect::OnEnable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void BaseMeshEffect::OnDisable() {
  // Rebuild skips disabled effects, so the next one leaves this effect's vertices out.
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void Shadow::set_effectColor(Color c) {
  effect_color_ = c;
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void Shadow::set_effectDistance(Vector2 d) {
  effect_distance_ = d;
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void Shadow::AddCopy(std::vector<UIVertex>& out, const std::vector<UIVertex>& src, float x, float y) const {
  for (UIVertex v : src) {
    v.position.x += x;
    v.position.y += y;
    Color32 c(effect_color_);
    // Multiplies the alphas on a 0 to 255 scale: 128 and 128 give 64.
    if (useGraphicAlpha) c.a = static_cast<uint8_t>(c.a * v.color.a / 255);
    v.color = c;
    out.push_back(v);
  }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
  std::vector<UIVertex> src, out;
  vh.GetUIVertexStream(src);
  AddCopy(out, src, effect_distance_.x, effect_distance_.y);
  // The original goes last so that it draws over its shadow.
  out.insert(out.end(), src.begin(), src.end());
  vh.AddUIVertexTriangleStream(out);
}

void Outline::ModifyMesh(VertexHelper& vh) {
  std::vector<UIVertex> src, out;
  vh.GetUIVertexStream(src);
  const Vector2 d = effectDistance();
  // One copy for each diagonal; with the original, a quad's 6 stream vertices become 30.
  AddCopy(out, src, d.x, d.y);
  AddCopy(out, src, d.x, -d.y);
  AddCopy(out, src, -d.x, d.y);
  AddCopy(out, src, -d.x, -d.y);
  out.insert(out.end(), src.begin(), src.end());
  vh.AddUIVertexTriangleStream(out);
}

}  // namespace engine::ui
