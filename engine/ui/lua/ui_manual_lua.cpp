/*
 * Gives Lua scripts hand-written access to interface parts through the transform or component they
 * hold. Each getter or setter first resolves its receiver, then walks from there to the rectangle,
 * text, control or graphic it needs; the lookup helpers throw when that part is missing, so their
 * results are used without a null check. A value being assigned is read from index -1 of the call.
 * Nothing is stored here: each access looks its target up again, and "rect" is registered with no
 * setter.
 */
#include <stdexcept>

#include "engine/core/lua/manual_lua.h"
#include "engine/core/scene_object.h"
#include "engine/lua/bind.h"
#include "engine/math/color.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/lua/ui_lua.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::ui_lua {

using lua::ManualCall;
namespace ui = engine::ui;

namespace {

// The transform a variable is read or written on.
Transform* Self(ManualCall& c) {
  // A null receiver becomes an error carrying the member's name, so callers may dereference the
  // result at once.
  Transform* t = c.Self<Transform>();
  if (!t) throw std::runtime_error("attempt to index " + c.name + " on a nil value");
  return t;
}

// Works only when the object's transform is itself a RectTransform; the error names the scene
// object so that a script can tell which one was plain.
ui::RectTransform* RectOf(Transform* t) {
  auto* rt = dynamic_cast<ui::RectTransform*>(t);
  if (!rt) throw std::runtime_error(t->sceneObject()->name() + " has no RectTransform");
  return rt;
}

// A Text on the object wins over an InputField, and with neither the new text is dropped without
// an error. The "text" getter looks in the same order and answers an empty string in that last
// case.
void SetTextOn(Transform* t, std::string text) {
  if (auto* field = t->sceneObject()->GetComponent<ui::Text>()) field->set_text(std::move(text));
  else if (auto* input = t->sceneObject()->GetComponent<ui::InputField>()) input->set_text(std::move(text));
}

ui::Graphic* GraphicOf(ManualCall& c) {
  // The cast also fails for a null component, so both cases end in the same error. "material" and
  // "color" are registered on Component as a whole, which makes this the check that restricts them
  // to graphics.
  auto* g = dynamic_cast<ui::Graphic*>(core_lua::ManualSelfComponent(c));
  if (!g) throw std::runtime_error("the component is not a graphic");
  return g;
}

ui::Selectable* SelectableOf(Transform* t) {
  auto* s = t->sceneObject()->GetComponent<ui::Selectable>();
  if (!s) throw std::runtime_error(t->sceneObject()->name() + " has no selectable control");
  return s;
}

}  // namespace

void RegisterUiManualLua(lua::Registry& r) {
  r.Reopen<Transform>()
      .Manual("SetText", [](ManualCall& c) { SetTextOn(core_lua::ManualTarget(c, 1), c.Vstring(-1)); })
      .ManualVar("text",
                 [](ManualCall& c) {
                   Transform* t = Self(c);
                   if (auto* field = t->sceneObject()->GetComponent<ui::Text>()) c.Out(field->text);
                   else if (auto* input = t->sceneObject()->GetComponent<ui::InputField>()) c.Out(input->text());
                   else c.Out(std::string());
                 },
                 [](ManualCall& c) { SetTextOn(Self(c), c.Vstring(-1)); })
      .ManualVar("interactable", [](ManualCall& c) { c.Out(SelectableOf(Self(c))->interactable()); },
                 [](ManualCall& c) { SelectableOf(Self(c))->set_interactable(c.Vbool(-1)); })
      .ManualVar("width", [](ManualCall& c) { c.Out(RectOf(Self(c))->rect().width); },
                 [](ManualCall& c) { RectOf(Self(c))->SetSizeWithCurrentAnchors(0, c.Vfloat(-1)); })
      .ManualVar("height", [](ManualCall& c) { c.Out(RectOf(Self(c))->rect().height); },
                 [](ManualCall& c) { RectOf(Self(c))->SetSizeWithCurrentAnchors(1, c.Vfloat(-1)); })
      .ManualVar("size", [](ManualCall& c) { c.Out(RectOf(Self(c))->rect().size()); },
                 [](ManualCall& c) {
                   // The rectangle is resolved before the value is read. Width and height are then
                   // set one after the other; neither depends on the other, since each uses only
                   // its own axis of the parent and anchors.
                   ui::RectTransform* rt = RectOf(Self(c));
                   const Vector2 v = lua::TraitsOf<Vector2>::Get(c.L, -1);
                   rt->SetSizeWithCurrentAnchors(0, v.x);
                   rt->SetSizeWithCurrentAnchors(1, v.y);
                 })
      .ManualVar("rect", [](ManualCall& c) { c.Out(RectOf(Self(c))->rect()); }, nullptr);
  r.Reopen<ui::Button>().Manual("SetBtnEnable", [](ManualCall& c) {
    auto* b = c.Self<ui::Button>();
    if (!b) throw std::runtime_error("attempt to index SetBtnEnable on a nil value");
    b->set_interactable(c.Vbool(-1));
  });
  r.Reopen<Component>()
      .ManualVar("material", [](ManualCall& c) { c.Out(static_cast<Object*>(GraphicOf(c)->material())); },
                 [](ManualCall& c) {
                   // A null object passes the check and reaches set_material as null, while an
                   // object of another type throws before the graphic is touched.
                   Object* o = c.VengineObject(-1);
                   auto* m = dynamic_cast<res::Material*>(o);
                   if (o && !m) throw std::runtime_error("the value is not a material");
                   GraphicOf(c)->set_material(m);
                 })
      .ManualVar("color", [](ManualCall& c) { c.Out(GraphicOf(c)->color()); },
                 [](ManualCall& c) { GraphicOf(c)->set_color(lua::TraitsOf<Color>::Get(c.L, -1)); });
}

}  // namespace engine::ui_lua
