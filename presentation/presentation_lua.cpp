/*
 * Builds the tables through which scripts reach the presentation classes: each function adds
 * classes, enums or members to the registry it is handed. A Field reaches a data member directly,
 * while a Property goes through a getter and, where one is given, a setter. Pointer callbacks and
 * SetImage are manual entries that read their arguments from the Lua stack themselves.
 * RegisterPointerMembersLua reopens Transform and Component rather than declaring them, so both
 * must already be in the registry when it runs.
 */
#include "presentation/presentation_lua.h"

#include "engine/tween/tween_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/core/lua/manual_lua.h"
#include "engine/core/scene_object.h"
#include "engine/lua/bind.h"
#include "framework/core/lua_helper.h"
#include "framework/resource/resource_loads.h"
#include "presentation/award.h"
#include "presentation/click_object_3d.h"
#include "presentation/lua_tween.h"
#include "presentation/mesh_effects.h"
#include "presentation/screen_adapt.h"
#include "presentation/sorting.h"
#include "presentation/ui_event.h"
#include "presentation/ui_tweens.h"

namespace presentation {

using engine::core_lua::AsComponent;
using engine::lua::ManualCall;
using engine::lua::Registry;
using engine::lua::Static;

// Scripts can construct a UIEvent, yet each method listed is wrapped in Static and so works
// without an instance. The control to act on has to come in as an argument.
void RegisterUIEventLua(Registry& r) {
  r.Class<UIEvent>("UIEvent")
      .Ctor<>()
      .Method("AddToggleValueChange", Static(&UIEvent::AddToggleValueChange))
      .Method("RemoveToggleValueChange", Static(&UIEvent::RemoveToggleValueChange))
      .Method("AddSliderOnValueChange", Static(&UIEvent::AddSliderOnValueChange))
      .Method("AddInputFieldOnValueChange", Static(&UIEvent::AddInputFieldOnValueChange))
      .Method("AddInputFieldOnEndEdit", Static(&UIEvent::AddInputFieldOnEndEdit))
      .Method("SetVerticalLayoutGroupSpacing", Static(&UIEvent::SetVerticalLayoutGroupSpacing))
      .Method("SetHorizontalLayoutGroupSpacing", Static(&UIEvent::SetHorizontalLayoutGroupSpacing))
      .Method("SetScrollRectVerticalNormalizedPosition", Static(&UIEvent::SetScrollRectVerticalNormalizedPosition))
      .Method("SetScrollRectHorizontalNormalizedPosition", Static(&UIEvent::SetScrollRectHorizontalNormalizedPosition))
      .Method("AddDropdownValueChange", Static(&UIEvent::AddDropdownValueChange))
      .Method("ClearDropdownOptions", Static(&UIEvent::ClearDropdownOptions))
      .Method("AddDropdownOptions", Static(&UIEvent::AddDropdownOptions));
}

// The entries fall into two groups: those wrapped in Static, from Init to ShakeRotation, need no
// tween, while those from Ease on are member functions and act on the tween they are called on. A
// new entry must follow its C++ declaration, since Static around a member function, or a bare
// pointer to a static one, changes how the arguments are matched.
void RegisterLuaTweenLua(Registry& r) {
  using T = LuaTween;
  // Two names carry overloads. ShakePosition joins two differently named C++ functions under one
  // script name. Loop needs a lambda for its one-argument form because a member pointer does not
  // carry default arguments; &T::Loop on its own would demand the full list. The tweener and
  // sequence properties have a getter only, which wraps the inner object in a handle, so scripts
  // can read them but not replace them.
  r.Class<T>("LuaTween")
      .Method("Init", Static(&T::Init))
      .Method("Sequence", Static(&T::Sequence))
      .Method("NoneTo", Static(&T::NoneTo))
      .Method("To", Static(&T::To))
      .Method("MoveTo", Static(&T::MoveTo))
      .Method("WorldMoveTo", Static(&T::WorldMoveTo))
      .Method("MoveBy", Static(&T::MoveBy))
      .Method("LocalMoveTo", Static(&T::LocalMoveTo))
      .Method("LocalMoveBy", Static(&T::LocalMoveBy))
      .Method("RotateTo", Static(&T::RotateTo))
      .Method("RotateToWithDefaultMode", Static(&T::RotateToWithDefaultMode))
      .Method("LocalRotateTo", Static(&T::LocalRotateTo))
      .Method("RotateBy", Static(&T::RotateBy))
      .Method("ScaleTo", Static(&T::ScaleTo))
      .Method("ScaleBy", Static(&T::ScaleBy))
      .Method("FadeTo", Static(&T::FadeTo))
      .Method("FadeToAll", Static(&T::FadeToAll))
      .Method("ColorTo", Static(&T::ColorTo))
      .Method("ColorToAll", Static(&T::ColorToAll))
      .Overloads("ShakePosition", Static(&T::ShakePosition), Static(&T::ShakePositionAxes))
      .Method("ShakeScale", Static(&T::ShakeScale))
      .Method("ShakeRotation", Static(&T::ShakeRotation))
      .Method("Ease", &T::Ease)
      .Method("Delay", &T::Delay)
      .Method("From", &T::From)
      .Overloads("Loop", [](T& t, int loops) { return t.Loop(loops); }, &T::Loop)
      .Method("SetAutoKill", &T::SetAutoKill)
      .Method("Play", &T::Play)
      .Method("Pause", &T::Pause)
      .Method("Complete", &T::Complete)
      .Method("Rewind", &T::Rewind)
      .Method("Restart", &T::Restart)
      .Method("Kill", &T::Kill)
      .Method("IsComplete", &T::IsComplete)
      .Method("IsPlaying", &T::IsPlaying)
      .Method("OnStart", &T::OnStart)
      .Method("OnPlay", &T::OnPlay)
      .Method("OnPause", &T::OnPause)
      .Method("OnRewind", &T::OnRewind)
      .Method("OnUpdate", &T::OnUpdate)
      .Method("OnStepComplete", &T::OnStepComplete)
      .Method("OnComplete", &T::OnComplete)
      .Method("OnKill", &T::OnKill)
      .Method("Append", &T::Append)
      .Method("Join", &T::Join)
      .Method("Insert", &T::Insert)
      .Method("InsertTime", &T::InsertTime)
      .Method("AppendInterval", &T::AppendInterval)
      .Method("AppendCallback", &T::AppendCallback)
      .Property("tweener", [](T& t) { return engine::tween::HandleOf<engine::tween::TweenerHandle>(t.tweener); })
      .Property("sequence", [](T& t) { return engine::tween::HandleOf<engine::tween::SequenceHandle>(t.sequence); });
}

namespace {
// Adds one assignable callback to the listener class. Only the assigning side is supplied, with
// nullptr in the other slot. L cannot be deduced from the arguments, so callers have to spell it
// out.
template <class L>
void PointerVar(engine::lua::ClassBuilder<PointerEventListener>& b, const char* name,
                void (PointerEventListener::*set)(LuaCallback)) {
  // The lambda runs long after this function has returned, so it holds its own copy of the member
  // pointer instead of a reference to the parameter.
  b.ManualVar(name, nullptr, [set](ManualCall& c) {
    auto* self = c.Self<PointerEventListener>();
    // Checked before the member pointer is applied: calling through it on a null object would be
    // undefined, whereas the exception reports the mistake in the words Lua uses for indexing nil.
    if (!self) throw std::runtime_error("attempt to index a nil value");
    (self->*set)(c.Vfunction(-1));
  });
}
}  // namespace

// These members need a PointerEventListener the script already holds. The members of the same
// names added by RegisterPointerMembersLua start from any component and obtain the listener
// through PointerEventListener::Of.
void RegisterPointerEventListenerLua(Registry& r) {
  // The builder is kept in a variable because PointerVar takes it by reference and adds to it call
  // by call.
  auto b = r.Class<PointerEventListener>("PointerEventListener");
  b.Base<engine::Component>().With(AsComponent<PointerEventListener>());
  PointerVar<OnClickFunc>(b, "onClick", &PointerEventListener::set_onClick);
  PointerVar<OnDownFunc>(b, "onDown", &PointerEventListener::set_onDown);
  PointerVar<OnUpFunc>(b, "onUp", &PointerEventListener::set_onUp);
  PointerVar<OnDragFunc>(b, "onDrag", &PointerEventListener::set_onDrag);
  PointerVar<OnBeginDragFunc>(b, "onBeginDrag", &PointerEventListener::set_onBeginDrag);
  PointerVar<OnEndDragFunc>(b, "onEndDrag", &PointerEventListener::set_onEndDrag);
  PointerVar<OnMoveFunc>(b, "onMove", &PointerEventListener::set_onMove);
}

// canvasOrder is bound as a plain data member, so assigning it from a script only stores the
// number; SortOrder is a separate call.
void RegisterUIDepthLua(Registry& r) {
  r.Class<UIDepth>("UIDepth")
      .Base<engine::Behaviour>()
      .With(AsComponent<UIDepth>())
      .Method("SortOrder", &UIDepth::SortOrder)
      .Field("canvasOrder", &UIDepth::canvasOrder);
}

// Each colour is reachable in two ways that share one variable. Assigning firstColor runs
// set_firstColor, which stores the colour and marks the graphic's vertices dirty; assigning
// m_FirstColor stores the same colour and marks nothing. A script can therefore write both m_
// fields first and then cause a single rebuild.
void RegisterGradientColorLua(Registry& r) {
  r.Enum<GradientMode>("GradientMode")
      .Value("Local", GradientMode::Local)
      .Value("GlobalTextArea", GradientMode::GlobalTextArea)
      .Value("GlobalFullRect", GradientMode::GlobalFullRect);
  r.Enum<GradientDirection>("GradientDirection")
      .Value("Vertical", GradientDirection::Vertical)
      .Value("Horizontal", GradientDirection::Horizontal);
  r.Enum<ColorMode>("ColorMode")
      .Value("Override", ColorMode::Override)
      .Value("Additive", ColorMode::Additive)
      .Value("Multiply", ColorMode::Multiply);
  using G = GradientColor;
  // The script name ModifyMesh leads to RebuildNow, not to the C++ ModifyMesh, whose VertexHelper
  // argument belongs to the rebuild and is not something a script has at hand.
  r.Class<G>("GradientColor")
      .Base<engine::ui::BaseMeshEffect>()
      .With(AsComponent<G>())
      .Property("gradientMode", &G::gradientMode, &G::set_gradientMode)
      .Property("gradientDirection", &G::gradientDirection, &G::set_gradientDirection)
      .Property("colorMode", &G::colorMode, &G::set_colorMode)
      .Property("firstColor", &G::firstColor, &G::set_firstColor)
      .Property("secondColor", &G::secondColor, &G::set_secondColor)
      .Property("useGraphicAlpha", &G::useGraphicAlpha, &G::set_useGraphicAlpha)
      .Field("m_FirstColor", &G::m_FirstColor)
      .Field("m_SecondColor", &G::m_SecondColor)
      .Method("ModifyMesh", &G::RebuildNow);
}

// The references gc, ol and text are not exported here. Because SetGradientColor only writes the
// colour fields, a script that wants the new gradient at once can call ModifyMesh on the
// GradientColor, while SetOutlineColor needs no such follow-up.
void RegisterGradientAndOutlineControlLua(Registry& r) {
  r.Class<GradientAndOutlineControl>("GradientAndOutlineControl")
      .Base<engine::Behaviour>()
      .With(AsComponent<GradientAndOutlineControl>())
      .Method("SetGradientColor", &GradientAndOutlineControl::SetGradientColor)
      .Method("SetOutlineColor", &GradientAndOutlineControl::SetOutlineColor);
}

void RegisterScrollViewListenerLua(Registry& r) {
  using S = scrollViewListener;
  // The two references are properties instead of fields so that scripts deal in plain component
  // pointers: the getter unwraps the Ref and the setter builds a new one from the pointer it gets.
  // The three remaining members are bound directly.
  r.Class<S>("scrollViewListener")
      .Base<engine::Behaviour>()
      .With(AsComponent<S>())
      .Property("m_ScrollView", [](const S& s) { return s.m_ScrollView.get(); },
                [](S& s, engine::ui::ScrollRect* v) { s.m_ScrollView = engine::Ref<engine::ui::ScrollRect>(v); })
      .Property("m_bar", [](const S& s) { return s.m_bar.get(); },
                [](S& s, engine::ui::Scrollbar* b) { s.m_bar = engine::Ref<engine::ui::Scrollbar>(b); })
      .Field("canCallFunc", &S::canCallFunc)
      .Field("EndCallOld", &S::EndCallOld)
      .Field("EndCallNew", &S::EndCallNew)
      .Method("OnBeginDrag", &S::OnBeginDrag)
      .Method("OnEndDrag", &S::OnEndDrag);
}

void RegisterTamsyrLua(Registry& r) {
  using namespace Tamsyr;
  // AddKey goes through a lambda that fixes the signature to a time and a value, in that order,
  // and passes back what the curve returns. length has no setter, so it changes only through the
  // curve itself.
  r.Class<engine::AnimationCurve>("AnimationCurve")
      .Ctor<>()
      .Method("Evaluate", &engine::AnimationCurve::Evaluate)
      .Method("AddKey", [](engine::AnimationCurve& c, float t, float v) { return c.AddKey(t, v); })
      .Property("length", &engine::AnimationCurve::length);
  r.Enum<TweenType>("TweenType")
      .Value("once", TweenType::once)
      .Value("loop", TweenType::loop)
      .Value("pingPang", TweenType::pingPang)
      .Value("pingPangByTime", TweenType::pingPangByTime)
      .Value("onceForList", TweenType::onceForList);
  using A = UITweenAlpha;
// Written &A::name, a pointer to an inherited member has the base class in its type, not A.
// Lambdas taking an A avoid this, so the binding works whichever class in the hierarchy declares
// the member, and decltype gives the setter the member's own type. The macro begins with a dot
// because it continues the builder chain below.
#define FH_BASE_FIELD(name) \
  .Property(#name, [](const A& a) { return a.name; }, [](A& a, decltype(A::name) v) { a.name = v; })
  // Play and ResetStart are wrapped in lambdas on A for the same reason as the macro's fields. The
  // script name speed differs in case from the C++ member Speed, which is why that property is
  // written out instead of using the macro.
  r.Class<A>("UITweenAlpha")
      .Base<engine::Behaviour>()
      .With(AsComponent<A>())
      .Method("Play", [](A& a, bool forward) { a.Play(forward); })
      .Method("ResetStart", [](A& a) { a.ResetStart(); })
      FH_BASE_FIELD(curve)
      FH_BASE_FIELD(playType)
      .Property("CGroup", [](const A& a) { return a.CGroup.get(); },
                [](A& a, engine::ui::CanvasGroup* g) { a.CGroup = engine::Ref<engine::ui::CanvasGroup>(g); })
      FH_BASE_FIELD(delay)
      .Property("speed", [](const A& a) { return a.Speed; }, [](A& a, float v) { a.Speed = v; })
      .Field("beginAlpha", &A::beginAlpha)
      .Field("targetAlpha", &A::targetAlpha)
      FH_BASE_FIELD(IgnoreTimeScale)
      FH_BASE_FIELD(isplay);
#undef FH_BASE_FIELD
}

namespace {
// SetImage([path,] image): a 2D texture becomes a sprite over all of it; a text names a sprite
// asset loaded through the resource manager; anything else that is a host object is an error.
void SetImage(ManualCall& c) {
  // The image is read at stack index -1, the top, so it is found at the same place whether or not
  // a path comes before it.
  engine::Transform* target = engine::core_lua::ManualTarget(c, 1);
  // The Image may be missing. That is tested only after the argument has been checked, so a wrong
  // argument raises an error even on an object without an Image.
  auto* image = target->sceneObject()->GetComponent<engine::ui::Image>();
  const engine::lua::Value v = c.Vobject(-1);
  if (const auto* obj = v.get_if<engine::Ref<engine::Object>>()) {
    // A dynamic_cast of a null pointer gives null, so a reference that no longer holds an object
    // ends in the same error as an object of another type.
    auto* tex = dynamic_cast<engine::res::Texture2D*>(obj->get());
    if (!tex) throw std::runtime_error("SetImage takes a texture or a sprite name");
    if (!image) return;
    // This sprite belongs to no asset, so the unique_ptr is moved into the image, which takes over
    // ownership. For a 256 by 128 texture rect[2] becomes 256 and rect[3] 128, while rect[0] and
    // rect[1] keep their initial values.
    auto sprite = std::make_unique<engine::res::Sprite>();
    sprite->texture = engine::Ref<engine::res::Texture2D>(tex);
    sprite->rect[2] = static_cast<float>(tex->width);
    sprite->rect[3] = static_cast<float>(tex->height);
    image->SetOwnedSprite(std::move(sprite));
    return;
  }
  // A text has to come out of Vobject as nil to get past this line; the same stack slot is then
  // read again as a string.
  if (!v.is_nil()) throw std::runtime_error("SetImage takes a texture or a sprite name");
  bool isNull = false;
  const std::string name = c.Vstring(-1, &isNull);
  // Nil and the empty string both leave the current picture as it is, without an error.
  if (isNull || name.empty()) return;
  // If the manager does not implement ResourceLoads, or the load gives no sprite, the image
  // silently keeps its old one. Unlike the texture case, the sprite is passed as a plain pointer
  // and this function hands over no ownership.
  auto* loads = dynamic_cast<framework::ResourceLoads*>(framework::LuaHelper::GetResManager());
  engine::res::Sprite* sprite = loads ? loads->LoadAssetSprite(name) : nullptr;
  if (sprite && image) image->set_sprite(sprite);
}
}  // namespace

void RegisterPointerMembersLua(Registry& r) {
  r.Reopen<engine::Transform>().Manual("SetImage", &SetImage);
  auto b = r.Reopen<engine::Component>();
  // The outer lambda may hold b by reference because it is used only inside this function. The
  // inner one is stored in the registry and so copies the setter pointer.
  auto var = [&b](const char* name, void (PointerEventListener::*set)(LuaCallback)) {
    b.ManualVar(name, nullptr, [set](ManualCall& c) {
      // Of turns the component the script used into the listener that takes the callback, so the
      // script need not add one first.
      PointerEventListener* l = PointerEventListener::Of(engine::core_lua::ManualSelfComponent(c));
      (l->*set)(c.Vfunction(-1));
    });
  };
  var("onClick", &PointerEventListener::set_onClick);
  var("onDown", &PointerEventListener::set_onDown);
  var("onUp", &PointerEventListener::set_onUp);
  var("onBeginDrag", &PointerEventListener::set_onBeginDrag);
  var("onDrag", &PointerEventListener::set_onDrag);
  var("onEndDrag", &PointerEventListener::set_onEndDrag);
  // false removes the move listener; true keeps (or adds) it without a function.
  b.ManualVar("onMove", nullptr, [](ManualCall& c) {
    engine::Component* self = engine::core_lua::ManualSelfComponent(c);
    // The boolean has to be handled before Vfunction is asked for a function. This extra case is
    // why onMove is not registered through var like the six above.
    if (lua_isboolean(c.L, -1)) {
      if (!lua_toboolean(c.L, -1)) {
        // Only the OnMoveFunc component is destroyed, so the other pointer callbacks on the object
        // stay. If there is none, nothing happens.
        if (auto* m = self->transform()->sceneObject()->GetComponent<OnMoveFunc>()) engine::Object::Destroy(m);
        return;
      }
      PointerEventListener::Of(self)->set_onMove(LuaCallback());
      return;
    }
    PointerEventListener::Of(self)->set_onMove(c.Vfunction(-1));
  });
}

// Most entries give only a base and the AsComponent conversion, so scripts holding such an object
// can use its inherited members and nothing of its own. The quoted names are the lookup keys and
// have to stay as they are even if the C++ member is renamed.
void RegisterPresentationSceneTypes(Registry& r) {
  r.Class<ClickObject3D>("ClickObject3D").Base<engine::Behaviour>().With(AsComponent<ClickObject3D>());
  {
    // What a ray cast met, as ClickObject3D hands it to the scripts.
    using H = RaycastHitRecord;
    // A plain record, not a component, hence neither Base nor AsComponent. transform is read-only
    // and hands out the pointer inside the Ref.
    r.Class<H>("RaycastHit")
        .Field("point", &H::point)
        .Field("normal", &H::normal)
        .Field("distance", &H::distance)
        .Property("transform", [](const H& h) { return h.transform.get(); });
  }
  // Each pointer event has a component type of its own, which is what lets the onMove handler
  // above find and remove one event without touching the others.
  r.Class<OnClickFunc>("OnClickFunc").Base<engine::Behaviour>().With(AsComponent<OnClickFunc>());
  r.Class<OnDownFunc>("OnDownFunc").Base<engine::Behaviour>().With(AsComponent<OnDownFunc>());
  r.Class<OnUpFunc>("OnUpFunc").Base<engine::Behaviour>().With(AsComponent<OnUpFunc>());
  r.Class<OnDragFunc>("OnDragFunc").Base<engine::Behaviour>().With(AsComponent<OnDragFunc>());
  r.Class<OnBeginDragFunc>("OnBeginDragFunc").Base<engine::Behaviour>().With(AsComponent<OnBeginDragFunc>());
  r.Class<OnEndDragFunc>("OnEndDragFunc").Base<engine::Behaviour>().With(AsComponent<OnEndDragFunc>());
  r.Class<OnMoveFunc>("OnMoveFunc").Base<engine::Behaviour>().With(AsComponent<OnMoveFunc>());
  r.Class<UILayer>("UILayer").Base<engine::Behaviour>().With(AsComponent<UILayer>());
  r.Class<RenderSorting>("RenderSorting")
      .Base<engine::Behaviour>()
      .With(AsComponent<RenderSorting>())
      .Field("selfLayerSetting", &RenderSorting::selfLayerSetting)
      .Field("baseLayerOrder", &RenderSorting::baseLayerOrder)
      .Method("SetLayer", &RenderSorting::SetLayer);
  r.Class<ScrollView3DObj>("ScrollView3DObj").Base<engine::Behaviour>().With(AsComponent<ScrollView3DObj>());
  r.Class<Textlenthlimit>("Textlenthlimit")
      .Base<engine::Behaviour>()
      .With(AsComponent<Textlenthlimit>())
      .Field("namelenth", &Textlenthlimit::namelenth)
      .Method("Setnamelength", &Textlenthlimit::Setnamelength);
  r.Class<ToggleActive>("ToggleActive").Base<engine::Behaviour>().With(AsComponent<ToggleActive>());
  r.Class<Gradient>("Gradient").Base<engine::ui::BaseMeshEffect>().With(AsComponent<Gradient>());
  r.Class<TextSpacing>("TextSpacing")
      .Base<engine::ui::BaseMeshEffect>()
      .With(AsComponent<TextSpacing>())
      .Field("_textSpacing", &TextSpacing::_textSpacing);
  // The base is Shadow, not BaseMeshEffect, so whatever script members Shadow has are available
  // here as well.
  r.Class<BetterOutline>("BetterOutline").Base<engine::ui::Shadow>().With(AsComponent<BetterOutline>());
  r.Class<CameraModify>("CameraModify")
      .Base<engine::Behaviour>()
      .With(AsComponent<CameraModify>())
      .Field("screenRatioX", &CameraModify::screenRatioX)
      .Field("screenRatioY", &CameraModify::screenRatioY);
  r.Class<CameraScale>("CameraScale").Base<engine::Behaviour>().With(AsComponent<CameraScale>());
  r.Class<CanvaAdapt>("CanvaAdapt").Base<engine::Behaviour>().With(AsComponent<CanvaAdapt>());
  r.Class<ParticleScale>("ParticleScale").Base<engine::Behaviour>().With(AsComponent<ParticleScale>());
  r.Class<ScreenCtrl>("ScreenCtrl").Base<engine::Behaviour>().With(AsComponent<ScreenCtrl>());
  r.Class<AwardPanelCtrl>("AwardPanelCtrl")
      .Base<engine::Behaviour>()
      .With(AsComponent<AwardPanelCtrl>())
      .Field("ScoreNum", &AwardPanelCtrl::ScoreNum);
  r.Class<ChancePerformance>("ChancePerformance").Base<engine::Behaviour>().With(AsComponent<ChancePerformance>());
  using namespace Tamsyr;
  // The classes have to be declared through t, the registry the module passes to the lambda, to
  // land inside Tamsyr. UITweenAlpha is absent because RegisterTamsyrLua declares it together with
  // its members.
  r.Module("Tamsyr", [](Registry& t) {
    t.Class<UITweenAnchoredPosition3D>("UITweenAnchoredPosition3D").Base<engine::Behaviour>().With(AsComponent<UITweenAnchoredPosition3D>());
    t.Class<UITweenPosition>("UITweenPosition").Base<engine::Behaviour>().With(AsComponent<UITweenPosition>());
    t.Class<UITweenRotation>("UITweenRotation").Base<engine::Behaviour>().With(AsComponent<UITweenRotation>());
    t.Class<UITweenScale>("UITweenScale").Base<engine::Behaviour>().With(AsComponent<UITweenScale>());
    t.Class<UITweenSize>("UITweenSize").Base<engine::Behaviour>().With(AsComponent<UITweenSize>());
  });
}

}  // namespace presentation
