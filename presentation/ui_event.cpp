/*
 * Routes pointer and control events to Lua functions. For pointer events, a PointerEventListener
 * setter stores the function in a listener component on the same object, and that component calls
 * it through OnFunc when the event arrives. For control events, the UIEvent helpers look up the
 * control on the given transform's object and attach a forwarder or change a property. Functions
 * are checked for validity at the time of each call, because they can be released after being
 * attached.
 */
#include "presentation/ui_event.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/render/camera.h"
#include "engine/ui/layout.h"

namespace presentation {

using engine::Ref;
using engine::SceneObject;
using engine::Transform;
namespace ui = engine::ui;

void BaseEventListener::OnFunc(PointerEventData& e) {
  if (func.IsValid()) engine::lua::Invoke(func, transform(), e);
}

// The Selectable is optional: without one, the interactable test in OnPointerClick is passed over.
void OnClickFunc::Awake() {
  ui::Selectable* s = sceneObject()->GetComponent<ui::Selectable>();
  selectable = Ref<ui::Selectable>(s);
}

void OnClickFunc::OnPointerClick(PointerEventData& e) {
  // A release that ends a drag does not count as a click.
  if (e.dragging) return;
  ui::Selectable* s = selectable.get();
  if (s && !(s->enabled() && s->IsInteractable())) return;
  OnFunc(e);
}

void OnMoveFunc::OnDrag(PointerEventData& e) {
  engine::Camera* cam = e.pressEventCamera.get();
  // Without a press camera the object stays put and func is not called either.
  if (!cam) return;
  // Adding the world distance between the previous and current pointer positions keeps the
  // object's offset from the pointer, so it does not jump to it. A pointer at x 110 with a delta
  // of 10 is measured from 100.
  const engine::Vector2 p = e.position, before = e.position - e.delta;
  const engine::Vector3 a = cam->ScreenToWorldPoint({before.x, before.y, 0});
  const engine::Vector3 b = cam->ScreenToWorldPoint({p.x, p.y, 0});
  transform()->set_position(transform()->position() + (b - a));
  OnFunc(e);
}

namespace {
// Reuses an existing listener of type L, so setting the same event again replaces the earlier
// function instead of adding a second one.
template <class L>
void Install(engine::Component* self, LuaCallback f) {
  SceneObject* so = self->sceneObject();
  if (!so) throw std::runtime_error("the listener has no object");
  so->GetOrAddComponent<L>()->func = std::move(f);
}
}  // namespace

void PointerEventListener::set_onClick(LuaCallback f) { Install<OnClickFunc>(this, std::move(f)); }
void PointerEventListener::set_onDown(LuaCallback f) { Install<OnDownFunc>(this, std::move(f)); }
void PointerEventListener::set_onUp(LuaCallback f) { Install<OnUpFunc>(this, std::move(f)); }
void PointerEventListener::set_onDrag(LuaCallback f) { Install<OnDragFunc>(this, std::move(f)); }
void PointerEventListener::set_onBeginDrag(LuaCallback f) { Install<OnBeginDragFunc>(this, std::move(f)); }
void PointerEventListener::set_onEndDrag(LuaCallback f) { Install<OnEndDragFunc>(this, std::move(f)); }
void PointerEventListener::set_onMove(LuaCallback f) { Install<OnMoveFunc>(this, std::move(f)); }

// Throws on a null component or one without an object, so the result is used without a check.
PointerEventListener* PointerEventListener::Of(engine::Component* c) {
  if (!c || !c->sceneObject()) throw std::runtime_error("the component has no object");
  return c->transform()->sceneObject()->GetOrAddComponent<PointerEventListener>();
}

void scrollViewListener::OnEndDrag(PointerEventData& e) {
  ui::Scrollbar* bar = m_bar.get();
  if (!bar) return;
  // The ends are matched exactly: 0 calls EndCallOld and 1 calls EndCallNew. Neither runs until
  // canCallFunc is set, as it starts false.
  if (bar->value() == 0 && EndCallOld.IsValid() && canCallFunc) engine::lua::Invoke(EndCallOld);
  // The first callback may destroy the bar or move it, so the reference and the value are read
  // again. If it moves the bar to 1, both callbacks run for one drag.
  bar = m_bar.get();
  if (bar && bar->value() == 1 && EndCallNew.IsValid() && canCallFunc) engine::lua::Invoke(EndCallNew);
}

// ---- UIEvent ----

namespace {

// Gives the readable name of the exception's dynamic type, or the raw type name when demangling
// fails. The demangler allocates with malloc, hence the free, which accepts null.
std::string KindOf(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string kind = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return kind;
}

// Runs the body and turns a thrown failure into a log line, so the caller gets no error back. A
// null transform passed to ClearDropdownOptions logs "function ClearDropdownOptions is error:
// std::invalid_argument: tf is nil".
void Protected(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    engine::Log::Info(std::string("function ") + name + " is error: " + KindOf(e) + ": " + e.what());
  } catch (...) {
    engine::Log::Info(std::string("function ") + name + " is error: unknown failure");
  }
}

// Throws on a null transform, which the surrounding guard then logs.
SceneObject* ObjectOf(Transform* tf) {
  if (!tf || !tf->sceneObject()) throw std::invalid_argument("tf is nil");
  return tf->sceneObject();
}

// For helpers where a missing component is an error worth logging. The toggle, slider and input
// field helpers call GetComponent directly and silently do nothing when the control is absent.
template <class T>
T* Required(Transform* tf, const char* what) {
  T* c = ObjectOf(tf)->GetComponent<T>();
  if (!c) throw std::runtime_error(tf->sceneObject()->name() + " has no " + what);
  return c;
}

// A forwarder of the control's value to Lua; inert once the function is released.
template <class V>
std::function<void(V)> Forward(LuaCallback fn) {
  // The closure holds its own copy of the function, so it outlives the helper call that made it.
  return [fn = std::move(fn)](V v) {
    if (fn.IsValid()) engine::lua::Invoke(fn, v);
  };
}

}  // namespace

void UIEvent::AddToggleValueChange(Transform* tf, LuaCallback fn) {
  Protected("AddToggleValueChange", [&] {
    if (auto* t = ObjectOf(tf)->GetComponent<ui::Toggle>()) t->onValueChanged.AddListener(Forward<bool>(fn));
  });
}

// Takes no function, so it clears the toggle's listeners as a whole and cannot single out one
// callback.
void UIEvent::RemoveToggleValueChange(Transform* tf) {
  Protected("RemoveToggleValueChange", [&] {
    if (auto* t = ObjectOf(tf)->GetComponent<ui::Toggle>()) t->onValueChanged.RemoveAllListeners();
  });
}

void UIEvent::AddSliderOnValueChange(Transform* tf, LuaCallback fn) {
  Protected("AddSliderOnValueChange", [&] {
    if (auto* s = ObjectOf(tf)->GetComponent<ui::Slider>()) s->onValueChanged.AddListener(Forward<float>(fn));
  });
}

void UIEvent::AddInputFieldOnValueChange(Transform* tf, LuaCallback fn) {
  Protected("AddInputFieldOnValueChange", [&] {
    if (auto* i = ObjectOf(tf)->GetComponent<ui::InputField>()) i->onValueChanged.AddListener(Forward<std::string>(fn));
  });
}

void UIEvent::AddInputFieldOnEndEdit(Transform* tf, LuaCallback fn) {
  Protected("AddInputFieldOnEndEdit", [&] {
    if (auto* i = ObjectOf(tf)->GetComponent<ui::InputField>()) i->onEndEdit.AddListener(Forward<std::string>(fn));
  });
}

void UIEvent::SetVerticalLayoutGroupSpacing(Transform* tf, float spacing) {
  Protected("SetVerticalLayoutGroupSpacing",
            [&] { Required<ui::VerticalLayoutGroup>(tf, "VerticalLayoutGroup")->set_spacing(spacing); });
}

void UIEvent::SetHorizontalLayoutGroupSpacing(Transform* tf, float spacing) {
  Protected("SetHorizontalLayoutGroupSpacing",
            [&] { Required<ui::HorizontalLayoutGroup>(tf, "HorizontalLayoutGroup")->set_spacing(spacing); });
}

// Passes the position on as given; no range is enforced here.
void UIEvent::SetScrollRectVerticalNormalizedPosition(Transform* tf, float position) {
  Protected("SetScrollRectVerticalNormalizedPosition",
            [&] { Required<ui::ScrollRect>(tf, "ScrollRect")->set_verticalNormalizedPosition(position); });
}

void UIEvent::SetScrollRectHorizontalNormalizedPosition(Transform* tf, float position) {
  // The log line keeps the helper's historical spelling.
  Protected("SetScrollRectHhorizontalNormalizedPosition",
            [&] { Required<ui::ScrollRect>(tf, "ScrollRect")->set_horizontalNormalizedPosition(position); });
}

void UIEvent::AddDropdownValueChange(Transform* tf, LuaCallback fn) {
  Protected("AddDropdownValueChange",
            [&] { Required<ui::Dropdown>(tf, "Dropdown")->onValueChanged.AddListener(Forward<int>(fn)); });
}

void UIEvent::ClearDropdownOptions(Transform* tf) {
  Protected("ClearDropdownOptions", [&] { Required<ui::Dropdown>(tf, "Dropdown")->ClearOptions(); });
}

// Collects the texts first and calls AddOptions last, so an entry of the wrong type leaves the
// dropdown unchanged.
void UIEvent::AddDropdownOptions(Transform* tf, const engine::lua::Value& options) {
  Protected("AddDropdownOptions", [&] {
    ui::Dropdown* d = Required<ui::Dropdown>(tf, "Dropdown");
    const auto* table = options.get_if<engine::lua::LuaTableRef>();
    if (!table || !table->IsValid()) throw std::invalid_argument("options is not a list of texts");
    std::vector<std::string> texts;
    // Lua arrays count from 1, and the first nil ends the list: with texts at 1 and 3 but nothing
    // at 2, only the first is added.
    for (int64_t i = 1;; ++i) {
      engine::lua::Value v = table->Get(i);
      if (v.is_nil()) break;
      const auto* s = v.get_if<std::string>();
      if (!s) throw std::invalid_argument("option " + std::to_string(i) + " is not a text");
      texts.push_back(*s);
    }
    d->AddOptions(texts);
  });
}

}  // namespace presentation
