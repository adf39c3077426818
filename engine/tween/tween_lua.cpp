// Script face of the tweening library. Value tweens run on the frame loop's manager; integers
// of every width move in doubles and round to the nearest whole number.
#include "engine/tween/tween_lua.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "engine/math/quaternion.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/layout.h"

namespace engine::tween {

namespace lua = engine::lua;
using lua::Delegate;
using lua::ManualCall;

namespace {

struct Tweens {};  // static members only
using Callback0 = Delegate<void()>;

// Wide integers: the change taken modulo the width and read as signed, so a falling unsigned
// value does not wrap through its maximum.
template <class T>
struct WideIntTraits {
  using U = std::make_unsigned_t<T>;
  using S = std::make_signed_t<T>;
  // The change is scaled by the eased fraction plus the whole increments, rounded, then added to
  // the start. For uint32_t from 10 to 4, Change gives 4294967290, read here as -6; at eased 0.5
  // with no increments the step is -3 and the result 7. With one increment the step is -9 and the
  // result 1.
  static T Lerp(T start, T change, float eased, int increments) {
    // The cast to S must come before the one to double: converted as unsigned, the -6 of a falling
    // value would become a climb of over four billion.
    const double step = static_cast<double>(static_cast<S>(change)) * (static_cast<double>(eased) + increments);
    // The sum is made in U, where wrapping is defined; a negative step becomes its modular
    // equivalent and still lands below the start.
    return static_cast<T>(static_cast<U>(start) + static_cast<U>(static_cast<S>(std::llround(step))));
  }
  // Subtracting as unsigned keeps a wide int64_t difference from being signed overflow. The
  // wrapped result is meaningful only once Lerp reads it as signed.
  static T Change(T a, T b) { return static_cast<T>(static_cast<U>(b) - static_cast<U>(a)); }
};

// Plain int is integral too, but stays with the library's Traits, as floats, vectors and colours
// do. A bool tween would not compile, since std::make_unsigned_t has no form for bool.
template <class T>
using TraitsFor = std::conditional_t<std::is_integral_v<T> && !std::is_same_v<T, int>, WideIntTraits<T>, Traits<T>>;

// H picks the handle class the script receives, and so which methods it sees; T picks the value
// type and, through TraitsFor, the arithmetic.
template <class T, class H = TweenerHandle>
std::shared_ptr<H> To(Delegate<T()> get, Delegate<void(T)> set, T end, float duration) {
  auto h = std::make_shared<H>();
  // Both lambdas hold their own copies of the delegates, because the parameters end with this call
  // while the tween goes on calling them.
  h->ref = Manager::Current().Add(
      std::make_unique<ValueTween<T, TraitsFor<T>>>([get] { return get(); }, [set](const T& v) { set(v); }, end),
      duration);
  return h;
}

// A method that hands back the handle it was called on, after `body` ran on the tween.
template <class F>
lua::ManualFunction Chain(F body) {
  // If the receiver is not a TweenHandle the body is skipped, yet the first argument is still
  // returned. A body that throws leaves before anything is pushed.
  return [body](ManualCall& c) {
    if (auto* h = c.Self<TweenHandle>()) body(h->ref, c);
    // Stack index 1 is the receiver. Pushing that same value, not a new handle, lets a Sequence
    // still offer Append after a method inherited from Tween, such as SetDelay.
    lua_pushvalue(c.L, 1);
    c.ret = 1;
  };
}

// `pos` is a Lua stack index: the receiver takes 1, so the first argument a script writes inside
// the parentheses is 2.
template <class T>
T Arg(ManualCall& c, int pos) {
  return lua::Traits<T>::Get(c.L, pos);
}

// An enumeration argument: its value, or its number.
template <class E>
E EnumArg(ManualCall& c, int pos) {
  // lua_type looks at the real type, so a numeric string does not count as a number here. The
  // number is cast without a range test; SetEase makes its own.
  if (lua_type(c.L, pos) == LUA_TNUMBER) return static_cast<E>(Arg<int>(c, pos));
  return Arg<E>(c, pos);
}

// An empty delegate becomes a null Callback instead of a wrapper around nothing, so a caller can
// still test for it, as AppendCallback does.
Callback AsCallback(const Callback0& d) {
  if (!d) return nullptr;
  return [d] { d(); };
}

// A null handle is turned into an argument error naming `pos`, which is why the sequence methods
// dereference the result without a test.
std::shared_ptr<TweenHandle> HandleArg(ManualCall& c, int pos) {
  auto other = lua::Traits<std::shared_ptr<TweenHandle>>::Get(c.L, pos);
  if (!other) throw lua::ArgError(pos, "tween expected");
  return other;
}

// The start or end value of a live vector tween; zero once it is killed.
template <class V>
V ValueOf(const TweenRef& r, const V& (ValueTween<V>::*which)() const) {
  // dynamic_cast yields null for a null pointer and for a tween of another value type alike, so
  // both cases end in V{}. `which` selects startValue or endValue.
  auto* t = dynamic_cast<const ValueTween<V>*>(r.get());
  return t ? (t->*which)() : V{};
}

// Every callback type of the module: f(type, name, in the "Core" sub-module).
template <class F>
void ForEachTweenDelegate(F&& f) {
  // The signature travels as an empty std::type_identity value, from which the generic lambdas
  // recover it with decltype. Constructors and the delegate table both walk this list, so an entry
  // added here reaches both.
  f(std::type_identity<void()>{}, "TweenCallback", false);
  auto pair = [&](auto type, const char* getter, const char* setter) {
    using T = typename decltype(type)::type;
    // For float this passes float() as "Getter_float" and void(float) as "Setter_float", both
    // marked for "Core".
    f(std::type_identity<T()>{}, getter, true);
    f(std::type_identity<void(T)>{}, setter, true);
  };
  pair(std::type_identity<float>{}, "Getter_float", "Setter_float");
  pair(std::type_identity<double>{}, "Getter_double", "Setter_double");
  pair(std::type_identity<int>{}, "Getter_int", "Setter_int");
  pair(std::type_identity<uint32_t>{}, "Getter_uint", "Setter_uint");
  pair(std::type_identity<int64_t>{}, "Getter_long", "Setter_long");
  pair(std::type_identity<uint64_t>{}, "Getter_ulong", "Setter_ulong");
  // Strings, quaternions, rects and rect offsets get callback types only; Tweens.To is not bound
  // for them.
  pair(std::type_identity<std::string>{}, "Getter_string", "Setter_string");
  pair(std::type_identity<Vector2>{}, "Getter_Engine_Vector2", "Setter_Engine_Vector2");
  pair(std::type_identity<Vector3>{}, "Getter_Engine_Vector3", "Setter_Engine_Vector3");
  pair(std::type_identity<Vector4>{}, "Getter_Engine_Vector4", "Setter_Engine_Vector4");
  pair(std::type_identity<Quaternion>{}, "Getter_Engine_Quaternion", "Setter_Engine_Quaternion");
  pair(std::type_identity<Color>{}, "Getter_Engine_Color", "Setter_Engine_Color");
  pair(std::type_identity<Rect>{}, "Getter_Engine_Rect", "Setter_Engine_Rect");
  pair(std::type_identity<ui::RectOffset>{}, "Getter_Engine_RectOffset", "Setter_Engine_RectOffset");
}

// The type lookup happens at registration, so the order in which modules register decides whose
// name a shared signature carries.
template <class S>
void Ctor(lua::Registry& r, const char* name) {
  // A signature another module named first (Core.Action, Core.Action_int, ...) keeps its name.
  lua::DelegateCtor<S>(r, name, meta::TypeOf<Delegate<S>>() == nullptr);
}

void RegisterEnums(lua::Registry& r) {
  r.Enum<LoopType>("LoopType")
      .Value("Restart", LoopType::Restart)
      .Value("Yoyo", LoopType::Yoyo)
      .Value("Incremental", LoopType::Incremental);
  {
    auto e = r.Enum<Ease>("Ease");
    // The index of a name is its ease code: "Unset" is 0, "InOutSine" 4 and "InOutFlash" 35. The
    // order must therefore follow the Ease enumeration.
    static const char* const names[] = {
        "Unset",     "Linear",    "InSine",      "OutSine",    "InOutSine",    "InQuad",    "OutQuad",
        "InOutQuad", "InCubic",   "OutCubic",    "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart",
        "InQuint",   "OutQuint",  "InOutQuint",  "InExpo",     "OutExpo",      "InOutExpo", "InCirc",
        "OutCirc",   "InOutCirc", "InElastic",   "OutElastic", "InOutElastic", "InBack",    "OutBack",
        "InOutBack", "InBounce",  "OutBounce",   "InOutBounce", "Flash",       "InFlash",   "OutFlash",
        "InOutFlash"};
    // Catches a name added or dropped without its code, but not two names swapped.
    static_assert(std::size(names) == kLastEaseCode + 1);
    for (int code = 0; code <= kLastEaseCode; ++code) e.Value(names[code], static_cast<Ease>(code));
  }
  r.Enum<PathMode>("PathMode")
      .Value("Ignore", PathMode::Ignore)
      .Value("Full3D", PathMode::Full3D)
      .Value("TopDown2D", PathMode::TopDown2D)
      .Value("Sidescroller2D", PathMode::Sidescroller2D);
  r.Enum<PathType>("PathType").Value("Linear", PathType::Linear).Value("CatmullRom", PathType::CatmullRom);
  r.Enum<RotateMode>("RotateMode").Value("Full", RotateMode::Full).Value("Shortest", RotateMode::Shortest);
}

void RegisterHandles(lua::Registry& r) {
  // Captures the event, so the eight On... methods share one body and differ only in the value
  // passed in.
  auto event = [](Event e) {
    return Chain([e](TweenRef& t, ManualCall& c) { t.On(e, AsCallback(Arg<Callback0>(c, 2))); });
  };
  r.Class<TweenHandle>("Tween")
      .Manual("SetEase", Chain([](TweenRef& t, ManualCall& c) {
                const Ease e = EnumArg<Ease>(c, 2);
                // EnumArg lets a plain number through, so the range is tested before the tween is
                // touched: 0 to kLastEaseCode pass, while 36 raises "unknown ease 36".
                if (static_cast<int>(e) < 0 || static_cast<int>(e) > kLastEaseCode)
                  throw lua::ArgError(2, "unknown ease " + std::to_string(static_cast<int>(e)));
                t.SetEase(e);
              }))
      .Manual("SetDelay", Chain([](TweenRef& t, ManualCall& c) { t.SetDelay(Arg<float>(c, 2)); }))
      .Manual("SetLoops", Chain([](TweenRef& t, ManualCall& c) {
                const int loops = Arg<int>(c, 2);
                // A missing or nil third argument means Restart.
                t.SetLoops(loops, lua_isnoneornil(c.L, 3) ? LoopType::Restart : EnumArg<LoopType>(c, 3));
              }))
      .Manual("SetAutoKill",
              Chain([](TweenRef& t, ManualCall& c) { t.SetAutoKill(lua_isnoneornil(c.L, 2) || Arg<bool>(c, 2)); }))
      // Time-scale independence; the phase stays the normal update.
      .Manual("SetUpdate", Chain([](TweenRef& t, ManualCall& c) { t.SetUpdate(UpdateType::Normal, Arg<bool>(c, 2)); }))
      .Manual("OnStart", event(Event::Start))
      .Manual("OnPlay", event(Event::Play))
      .Manual("OnPause", event(Event::Pause))
      .Manual("OnRewind", event(Event::Rewind))
      .Manual("OnUpdate", event(Event::Update))
      .Manual("OnStepComplete", event(Event::StepComplete))
      .Manual("OnComplete", event(Event::Complete))
      .Manual("OnKill", event(Event::Kill))
      .Manual("Play", Chain([](TweenRef& t, ManualCall&) { t.Play(); }))
      .Manual("Pause", Chain([](TweenRef& t, ManualCall&) { t.Pause(); }))
      .Manual("Complete", Chain([](TweenRef& t, ManualCall&) { t.Complete(); }))
      .Manual("Rewind", Chain([](TweenRef& t, ManualCall&) { t.Rewind(); }))
      .Manual("Restart", Chain([](TweenRef& t, ManualCall&) { t.Restart(); }))
      .Manual("Kill", Chain([](TweenRef& t, ManualCall& c) { t.Kill(!lua_isnoneornil(c.L, 2) && Arg<bool>(c, 2)); }))
      .Method("IsActive", [](const TweenHandle& h) { return h.ref.IsActive(); })
      .Method("IsPlaying", [](const TweenHandle& h) { return h.ref.IsPlaying(); })
      .Method("IsComplete", [](const TweenHandle& h) { return h.ref.IsComplete(); })
      .Method("Duration", [](const TweenHandle& h) { return h.ref ? h.ref.get()->duration() : 0.0f; })
      .Method("Elapsed", [](const TweenHandle& h) { return h.ref ? h.ref.get()->elapsed() : 0.0f; })
      .Method("Delay", [](const TweenHandle& h) { return h.ref ? h.ref.get()->delay() : 0.0f; })
      .Method("Loops", [](const TweenHandle& h) { return h.ref ? h.ref.get()->loops() : 0; })
      .Method("CompletedLoops", [](const TweenHandle& h) { return h.ref ? h.ref.get()->completedLoops() : 0; });

  // Building fails (and raises) on a killed sequence, an element already placed, or a cycle.
  auto build = [](const char* what, auto step) {
    // Each step returns whether the sequence accepted it. `what` is kept as a bare pointer, so it
    // must be a string that outlives the registration, as the literals below do.
    return Chain([what, step](TweenRef& t, ManualCall& c) {
      // Throwing here leaves Chain before it pushes the handle, so a refused step ends the
      // script's call chain with an error that starts with the method's name.
      if (!step(t, c)) throw std::runtime_error(std::string(what) + ": the tween cannot be placed in this sequence");
    });
  };
  r.Class<SequenceHandle>("Sequence")
      .Base<TweenHandle>()
      .Manual("Append", build("Append", [](TweenRef& t, ManualCall& c) { return t.Append(HandleArg(c, 2)->ref); }))
      .Manual("Join", build("Join", [](TweenRef& t, ManualCall& c) { return t.Join(HandleArg(c, 2)->ref); }))
      .Manual("Insert", build("Insert", [](TweenRef& t, ManualCall& c) {
                // The number comes first and the tween second, so a missing tween is reported at
                // index 3, not 2 as for Append and Join.
                return t.Insert(Arg<float>(c, 2), HandleArg(c, 3)->ref);
              }))
      .Manual("AppendInterval",
              build("AppendInterval", [](TweenRef& t, ManualCall& c) { return t.AppendInterval(Arg<float>(c, 2)); }))
      .Manual("AppendCallback", build("AppendCallback", [](TweenRef& t, ManualCall& c) {
                auto cb = AsCallback(Arg<Callback0>(c, 2));
                // An empty callback is replaced by one that does nothing, so the sequence is
                // always handed something it can call.
                return t.AppendCallback(cb ? cb : Callback([] {}));
              }));
  // From is registered here and not on Tween, so sequences do not offer it.
  r.Class<TweenerHandle>("Tweener")
      .Base<TweenHandle>()
      .Manual("From", Chain([](TweenRef& t, ManualCall&) { t.From(); }));
}

template <class V>
void RegisterVectorTweener(lua::Registry& r, const char* name) {
  // The properties have getters only and look the tween up at each read, so a handle kept after
  // the kill reads zero vectors.
  r.Class<VectorTweener<V>>(name)
      .template Base<TweenerHandle>()
      .Property("startValue", [](const VectorTweener<V>& h) { return ValueOf<V>(h.ref, &ValueTween<V>::startValue); })
      .Property("endValue", [](const VectorTweener<V>& h) { return ValueOf<V>(h.ref, &ValueTween<V>::endValue); });
}

// Asked for at each call, so the bound functions use the manager current at that moment instead of
// one captured at registration.
Manager& Tweening() { return Manager::Current(); }

}  // namespace

void RegisterTweenLua(lua::Registry& r) {
  // Vector2 and Vector3 return VectorTweener handles, whose start and end values can be read; the
  // other types return a plain Tweener.
  r.Class<Tweens>("Tweens")
      .Overloads("To", lua::Static(&To<float>), lua::Static(&To<double>), lua::Static(&To<int>),
                 lua::Static(&To<uint32_t>), lua::Static(&To<int64_t>), lua::Static(&To<uint64_t>),
                 lua::Static(&To<Vector2, VectorTweener<Vector2>>), lua::Static(&To<Vector3, VectorTweener<Vector3>>),
                 lua::Static(&To<Vector4>), lua::Static(&To<Color>))
      .Method("Sequence", lua::Static([] {
                auto h = std::make_shared<SequenceHandle>();
                h->ref = Tweening().NewSequence();
                return h;
              }))
      .Method("KillAll", lua::Static([] { Tweening().KillAll(); }))
      .Method("TotalPlayingTweens", lua::Static([] { return Tweening().activeCount(); }))
      .StaticProperty("defaultEaseType", [] { return Tweening().defaults.ease; },
                      [](Ease e) { Tweening().defaults.ease = e; })
      .StaticProperty("defaultAutoKill", [] { return Tweening().defaults.autoKill; },
                      [](bool on) { Tweening().defaults.autoKill = on; })
      .StaticProperty("defaultLoopType", [] { return Tweening().defaults.loopType; },
                      [](LoopType t) { Tweening().defaults.loopType = t; })
      .StaticProperty("defaultTimeScaleIndependent", [] { return Tweening().defaults.timeScaleIndependent; },
                      [](bool on) { Tweening().defaults.timeScaleIndependent = on; });
  RegisterHandles(r);
  RegisterEnums(r);
  // The same list is walked twice: here for the one type outside "Core", TweenCallback, and in the
  // sub-module below for the getters and setters.
  ForEachTweenDelegate([&](auto sig, const char* name, bool core) {
    if (!core) Ctor<typename decltype(sig)::type>(r, name);
  });
  r.Module("Core", [](lua::Registry& c) {
    RegisterVectorTweener<Vector2>(c, "TweenerVector2");
    RegisterVectorTweener<Vector3>(c, "TweenerVector3");
    ForEachTweenDelegate([&](auto sig, const char* name, bool core) {
      if (core) Ctor<typename decltype(sig)::type>(c, name);
    });
  });
}

void RegisterTweenDelegateTypes(const char* module) {
  using Table = lua::DelegateFactory;
  ForEachTweenDelegate([&](auto sig, const char* name, bool core) {
    using S = typename decltype(sig)::type;
    // The first registration of a signature wins, and later ones are skipped without an error.
    if (Table::Find(typeid(S))) return;
    // With module "M" this gives "M.TweenCallback" and "M.Core.Getter_float".
    Table::Register<S>(std::string(module) + (core ? ".Core." : ".") + name);
  });
}

}  // namespace engine::tween
