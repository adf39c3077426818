/*
 * Registers the Lua classes for rectangles, cameras, canvases, controls, layout groups, mesh
 * effects and the event system. The three functions each fill the registry's current module, and
 * within them a base class that is registered here comes before the classes derived from it, apart
 * from the raycaster's. Members bound as properties go through accessors, while those bound as
 * fields are written directly, so no setter runs for them. Names nested in a class, such as
 * Image.Type, go into a module with the class's name. The event classes and the event data come
 * from the functions declared in the events header, called at the points where their neighbours
 * exist.
 */
#include "engine/ui/lua/ui_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/lua/ui_events_lua.h"
#include "engine/lua/delegate.h"
#include "engine/ui/engine_event.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::ui_lua {

using core_lua::AsComponent;
using lua::Registry;
using lua::Static;
namespace ui = engine::ui;

// Holds the types that the interface shares with the rest of the engine. Behaviour, Component and
// Transform are used as bases but are not registered here.
void RegisterUiEngineLua(Registry& r) {
  // Only the origin and the size are stored and writable. The edges, the centre and the size
  // vector are getters, so a script moves a rectangle through x and y and not through xMin or
  // center.
  r.Class<Rect>("Rect")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("xMin", &Rect::xMin)
      .Property("yMin", &Rect::yMin)
      .Property("xMax", &Rect::xMax)
      .Property("yMax", &Rect::yMax)
      .Property("center", &Rect::center)
      .Property("size", &Rect::size);
  // The aspect has a getter and no setter, and main is a static property, read from the class as
  // Camera.main and not from an instance. The remaining settings are plain fields.
  r.Class<Camera>("Camera")
      .Base<Behaviour>()
      .With(AsComponent<Camera>())
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Property("aspect", &Camera::aspect)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("Render", &Camera::Render)
      .StaticProperty("main", &Camera::main);
  // Anchors, pivot and sizeDelta are raw fields, while the anchored positions go through
  // accessors. A script that changes several of them should bear in mind that the field writes
  // trigger nothing by themselves.
  r.Class<ui::RectTransform>("RectTransform")
      .Base<Transform>()
      .Field("anchorMin", &ui::RectTransform::anchorMin)
      .Field("anchorMax", &ui::RectTransform::anchorMax)
      .Field("pivot", &ui::RectTransform::pivot)
      .Field("sizeDelta", &ui::RectTransform::sizeDelta)
      .Property("anchoredPosition", &ui::RectTransform::anchoredPosition, &ui::RectTransform::set_anchoredPosition)
      .Property("anchoredPosition3D", &ui::RectTransform::anchoredPosition3D,
                &ui::RectTransform::set_anchoredPosition3D)
      .Method("SetSizeWithCurrentAnchors", &ui::RectTransform::SetSizeWithCurrentAnchors);
  // The camera is held in a Ref, so the property unwraps it with get() when read and wraps the raw
  // pointer again when written. Scripts deal in plain Camera values in both directions.
  r.Class<ui::Canvas>("Canvas")
      .Base<Behaviour>()
      .With(AsComponent<ui::Canvas>())
      .Field("overrideSorting", &ui::Canvas::overrideSorting)
      .Field("sortingOrder", &ui::Canvas::sortingOrder)
      .Field("planeDistance", &ui::Canvas::planeDistance)
      .Field("scaleFactor", &ui::Canvas::scaleFactor)
      .Property("isRootCanvas", &ui::Canvas::isRootCanvas)
      .Property("worldCamera", [](const ui::Canvas& c) { return c.worldCamera.get(); },
                [](ui::Canvas& c, Camera* cam) { c.worldCamera = Ref<Camera>(cam); });
  // The base is Component and not Behaviour, so what scripts reach through Behaviour is not
  // available on a canvas group.
  r.Class<ui::CanvasGroup>("CanvasGroup")
      .Base<Component>()
      .With(AsComponent<ui::CanvasGroup>())
      .Field("alpha", &ui::CanvasGroup::alpha)
      .Field("interactable", &ui::CanvasGroup::interactable)
      .Field("blocksRaycasts", &ui::CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &ui::CanvasGroup::ignoreParentGroups);
}

void RegisterUiLua(Registry& r) {
  // Colour changes go through set_color, while raycastTarget is a bare flag that does not affect
  // the mesh. The two cross-fades change the tint and leave the colour alone, so reading color
  // during a fade still gives the value that was set.
  r.Class<ui::Graphic>("Graphic")
      .Base<Behaviour>()
      .Property("color", &ui::Graphic::color, &ui::Graphic::set_color)
      .Field("raycastTarget", &ui::Graphic::raycastTarget)
      .Method("SetVerticesDirty", &ui::Graphic::SetVerticesDirty)
      .Method("CrossFadeAlpha", &ui::Graphic::CrossFadeAlpha)
      .Method("CrossFadeColor", &ui::Graphic::CrossFadeColor);
  r.Class<ui::MaskableGraphic>("MaskableGraphic").Base<ui::Graphic>().Field("maskable", &ui::MaskableGraphic::maskable);
  // Type and fillAmount are plain fields, so writing them does not mark the vertices dirty. A
  // script that needs a rebuild calls SetVerticesDirty, which the image inherits from Graphic.
  r.Class<ui::Image>("Image")
      .Base<ui::MaskableGraphic>()
      .With(AsComponent<ui::Image>())
      .Field("type", &ui::Image::type)
      .Field("fillAmount", &ui::Image::fillAmount);
  // Placed in a module named after the class, so scripts write Image.Type.Sliced, and registered
  // after the Image class itself.
  r.Module("Image", [](Registry& m) {
    using T = ui::Image::Type;
    m.Enum<T>("Type").Value("Simple", T::Simple).Value("Sliced", T::Sliced).Value("Tiled", T::Tiled).Value("Filled", T::Filled);
  });
  r.Class<ui::RawImage>("RawImage").Base<ui::MaskableGraphic>().With(AsComponent<ui::RawImage>());
  // Only the text has a setter; the string arrives by value and is moved on into set_text. Font
  // size and line spacing are written straight to the members.
  r.Class<ui::Text>("Text")
      .Base<ui::MaskableGraphic>()
      .With(AsComponent<ui::Text>())
      .Property("text", [](const ui::Text& t) { return t.text; }, [](ui::Text& t, std::string s) { t.set_text(std::move(s)); })
      .Field("fontSize", &ui::Text::fontSize)
      .Field("lineSpacing", &ui::Text::lineSpacing);
  // The shared base of the controls below. It is registered without AsComponent, which the
  // concrete controls add for themselves.
  r.Class<ui::Selectable>("Selectable")
      .Base<Behaviour>()
      .Property("interactable", &ui::Selectable::interactable, &ui::Selectable::set_interactable)
      .Method("IsInteractable", &ui::Selectable::IsInteractable);
  // Each read of onClick makes a new event object around the button and its onClick member, so two
  // reads give different objects and a script should not compare them. There is no setter, so a
  // script adds or removes listeners but cannot swap the event.
  r.Class<ui::Button>("Button")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::Button>())
      .Property("onClick", [](ui::Button& b) { return std::make_shared<ui::ButtonClickedEvent>(&b, &b.onClick); });
  // The group's toggles are not exposed as a list; scripts can ask whether one is on or switch
  // them all off.
  r.Class<ui::ToggleGroup>("ToggleGroup")
      .Base<Behaviour>()
      .With(AsComponent<ui::ToggleGroup>())
      .Field("allowSwitchOff", &ui::ToggleGroup::allowSwitchOff)
      .Method("AnyTogglesOn", &ui::ToggleGroup::AnyTogglesOn)
      .Method("SetAllTogglesOff", &ui::ToggleGroup::SetAllTogglesOff);
  // Both isOn and group are written through setters, so the control sees the change, which a plain
  // field would not allow. onValueChanged wraps the toggle's event in the same way as onClick,
  // with a bool argument.
  r.Class<ui::Toggle>("Toggle")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::Toggle>())
      .Property("isOn", &ui::Toggle::isOn, &ui::Toggle::set_isOn)
      .Property("group", &ui::Toggle::group, &ui::Toggle::set_group)
      .Property("onValueChanged", [](ui::Toggle& t) { return std::make_shared<ui::ToggleEvent>(&t, &t.onValueChanged); });
  // The value and both limits go through setters, but wholeNumbers is a plain field, so turning it
  // on runs no code that would adjust the current value.
  r.Class<ui::Slider>("Slider")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::Slider>())
      .Property("value", &ui::Slider::value, &ui::Slider::set_value)
      .Property("minValue", &ui::Slider::minValue, &ui::Slider::set_minValue)
      .Property("maxValue", &ui::Slider::maxValue, &ui::Slider::set_maxValue)
      .Field("wholeNumbers", &ui::Slider::wholeNumbers);
  // The value has a setter and the size does not. The change event is wrapped on each read like
  // the toggle's, with a float argument.
  r.Class<ui::Scrollbar>("Scrollbar")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::Scrollbar>())
      .Property("value", &ui::Scrollbar::value, &ui::Scrollbar::set_value)
      .Field("size", &ui::Scrollbar::size)
      .Property("onValueChanged", [](ui::Scrollbar& s) { return std::make_shared<ui::ScrollEvent>(&s, &s.onValueChanged); });
  // Text goes through accessors in both directions. characterLimit is a plain field, so lowering
  // it does not by itself touch the text already there.
  r.Class<ui::InputField>("InputField")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::InputField>())
      .Property("text", [](const ui::InputField& i) { return i.text(); }, [](ui::InputField& i, std::string s) { i.set_text(std::move(s)); })
      .Field("characterLimit", &ui::InputField::characterLimit);
  // RegisterUiDelegateTypes enters this same signature in the delegate table as
  // UI.InputField.OnValidateInput, so a change to the arguments has to be made in both places.
  r.Module("InputField", [](Registry& m) {
    // Text so far, the insertion index and the typed UTF-16 unit -> the unit to insert (0: none).
    lua::DelegateCtor<int(std::string, int, int)>(m, "OnValidateInput");
  });
  // Options can be cleared from Lua but not listed through this binding. RefreshShownValue is
  // separate, so a script can call it once after several changes.
  r.Class<ui::Dropdown>("Dropdown")
      .Base<ui::Selectable>()
      .With(AsComponent<ui::Dropdown>())
      .Property("value", &ui::Dropdown::value, &ui::Dropdown::set_value)
      .Method("ClearOptions", &ui::Dropdown::ClearOptions)
      .Method("RefreshShownValue", &ui::Dropdown::RefreshShownValue);
  // The two axis flags are plain fields, while the normalized positions go through accessors on
  // both read and write.
  r.Class<ui::ScrollRect>("ScrollRect")
      .Base<Behaviour>()
      .With(AsComponent<ui::ScrollRect>())
      .Field("horizontal", &ui::ScrollRect::horizontal)
      .Field("vertical", &ui::ScrollRect::vertical)
      .Property("verticalNormalizedPosition", &ui::ScrollRect::verticalNormalizedPosition,
                &ui::ScrollRect::set_verticalNormalizedPosition)
      .Property("horizontalNormalizedPosition", &ui::ScrollRect::horizontalNormalizedPosition,
                &ui::ScrollRect::set_horizontalNormalizedPosition);
  // LayoutGroup is abstract, so it has no AsComponent. Its spacing setter marks the group dirty,
  // so a change from a script is laid out at the next late update.
  r.Class<ui::LayoutGroup>("LayoutGroup").Base<Behaviour>().Property("spacing", &ui::LayoutGroup::spacing, &ui::LayoutGroup::set_spacing);
  {
    using G = ui::HorizontalOrVerticalLayoutGroup;
    // The four flags can be read and written, but the placement code in layout.cpp does not look
    // at them, so setting them does not move or resize a child.
    r.Class<G>("HorizontalOrVerticalLayoutGroup")
        .Base<ui::LayoutGroup>()
        .Field("childForceExpandWidth", &G::childForceExpandWidth)
        .Field("childForceExpandHeight", &G::childForceExpandHeight)
        .Field("childControlWidth", &G::childControlWidth)
        .Field("childControlHeight", &G::childControlHeight);
  }
  r.Class<ui::HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Base<ui::HorizontalOrVerticalLayoutGroup>()
      .With(AsComponent<ui::HorizontalLayoutGroup>());
  r.Class<ui::VerticalLayoutGroup>("VerticalLayoutGroup")
      .Base<ui::HorizontalOrVerticalLayoutGroup>()
      .With(AsComponent<ui::VerticalLayoutGroup>());
  // Neither field marks the group dirty. After changing cellSize or constraintCount a script calls
  // MarkLayoutForRebuild or ForceRebuildLayoutImmediate to see the effect. A constraintCount of 0
  // or less means the columns are fitted to the width.
  r.Class<ui::GridLayoutGroup>("GridLayoutGroup")
      .Base<ui::LayoutGroup>()
      .With(AsComponent<ui::GridLayoutGroup>())
      .Field("cellSize", &ui::GridLayoutGroup::cellSize)
      .Field("constraintCount", &ui::GridLayoutGroup::constraintCount);
  {
    using F = ui::ContentSizeFitter;
    // The fit modes are passed as integers, because no enum is registered for them here. Anything
    // outside 0 to 2 becomes 0: writing 2 stores PreferredSize, while 3 or -1 stores
    // Unconstrained. This keeps the cast from producing a mode that does not exist.
    r.Class<F>("ContentSizeFitter")
        .Base<Behaviour>()
        .With(AsComponent<F>())
        .Property("horizontalFit", [](const F& f) { return static_cast<int>(f.horizontalFit); },
                  [](F& f, int m) { f.horizontalFit = static_cast<F::FitMode>(m < 0 || m > 2 ? 0 : m); })
        .Property("verticalFit", [](const F& f) { return static_cast<int>(f.verticalFit); },
                  [](F& f, int m) { f.verticalFit = static_cast<F::FitMode>(m < 0 || m > 2 ? 0 : m); });
  }
  {
    using L = ui::LayoutElement;
    // Of these fields, layout groups read only ignoreLayout, and writing it does not mark the
    // parent group dirty. The size fields start at -1 and are only stored.
    r.Class<L>("LayoutElement")
        .Base<Behaviour>()
        .With(AsComponent<L>())
        .Field("ignoreLayout", &L::ignoreLayout)
        .Field("minWidth", &L::minWidth)
        .Field("minHeight", &L::minHeight)
        .Field("preferredWidth", &L::preferredWidth)
        .Field("preferredHeight", &L::preferredHeight)
        .Field("flexibleWidth", &L::flexibleWidth)
        .Field("flexibleHeight", &L::flexibleHeight);
  }
  // Called on the class, without an instance. The immediate form places the groups below root
  // before it returns, so positions can be read on the next line of the script. The marking form
  // goes the other way, up through the parents, and takes effect at their late updates.
  r.Class<ui::LayoutRebuilder>("LayoutRebuilder")
      .Method("ForceRebuildLayoutImmediate", Static(&ui::LayoutRebuilder::ForceRebuildLayoutImmediate))
      .Method("MarkLayoutForRebuild", Static(&ui::LayoutRebuilder::MarkLayoutForRebuild));
  // The base class is registered by RegisterEventSystemLua and not in this function, so the two
  // registrations depend on each other.
  r.Class<ui::GraphicRaycaster>("GraphicRaycaster")
      .Base<ui::BaseRaycaster>()
      .With(AsComponent<ui::GraphicRaycaster>())
      .Field("ignoreReversedGraphics", &ui::GraphicRaycaster::ignoreReversedGraphics);
  // Abstract in C++, so scripts use it as the common type of the effects below and do not add it
  // to an object.
  r.Class<ui::BaseMeshEffect>("BaseMeshEffect").Base<Behaviour>();
  // Colour and distance have setters, but useGraphicAlpha is a plain field, so flipping it shows
  // only once the graphic rebuilds for some other reason or through SetVerticesDirty.
  r.Class<ui::Shadow>("Shadow")
      .Base<ui::BaseMeshEffect>()
      .With(AsComponent<ui::Shadow>())
      .Property("effectColor", &ui::Shadow::effectColor, &ui::Shadow::set_effectColor)
      .Property("effectDistance", &ui::Shadow::effectDistance, &ui::Shadow::set_effectDistance)
      .Field("useGraphicAlpha", &ui::Shadow::useGraphicAlpha);
  // Outline needs no members of its own, as it takes its colour and distance from Shadow and
  // differs in how it rewrites the mesh.
  r.Class<ui::Outline>("Outline").Base<ui::Shadow>().With(AsComponent<ui::Outline>());
  // Inside the control tables, so after them.
  RegisterControlEventsLua(r);
}

// Registers the event data first, then the pointer data derived from it, and the triggers last.
void RegisterEventSystemLua(Registry& r) {
  using E = ui::PointerEventData;
  RegisterEventDataLua(r);
  // Position, drag and click state are writable fields. The button is converted to an integer and
  // has no setter, and the object and camera references are unwrapped from their holders on each
  // read, also without setters, so a script cannot redirect an event to another object.
  r.Class<E>("PointerEventData")
      .Base<ui::BaseEventData>()
      .Field("pointerId", &E::pointerId)
      .Field("position", &E::position)
      .Field("delta", &E::delta)
      .Field("pressPosition", &E::pressPosition)
      .Field("dragging", &E::dragging)
      .Field("eligibleForClick", &E::eligibleForClick)
      .Field("clickCount", &E::clickCount)
      .Property("button", [](const E& e) { return static_cast<int>(e.button); })
      .Property("pointerPress", [](const E& e) { return e.pointerPress.get(); })
      .Property("pointerDrag", [](const E& e) { return e.pointerDrag.get(); })
      .Property("pointerEnter", [](const E& e) { return e.pointerEnter.get(); })
      .Property("pressEventCamera", [](const E& e) { return e.pressEventCamera.get(); });
  // GraphicRaycaster in RegisterUiLua names this class as its base.
  r.Class<ui::BaseRaycaster>("BaseRaycaster").Base<Behaviour>();
  // The current event system is a static property, read as EventSystem.current. pixelDragThreshold
  // is a plain field on the instance.
  r.Class<ui::EventSystem>("EventSystem")
      .Base<Behaviour>()
      .With(AsComponent<ui::EventSystem>())
      .Field("pixelDragThreshold", &ui::EventSystem::pixelDragThreshold)
      .StaticProperty("current", &ui::EventSystem::current);
  RegisterEventTriggerLua(r);
}

}  // namespace engine::ui_lua
