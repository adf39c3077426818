/*
 * Builds tweens for scripts and returns each in a shared handle whose chainable calls forward to
 * the engine's tween. Factories that act on a transform reject a null one, convert script units
 * where needed and finish in Wrap, which sets linear easing; the integer tween builds its own
 * handle because its setter remembers the last value. Chain calls act on `current`, while
 * `tweener` or `sequence` shows which kind the handle holds: From needs the former, and Append,
 * Join and the inserts need the latter. Callbacks registered on a tween hold the handle, so it
 * outlives the script's own reference.
 */
#include "presentation/lua_tween.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/lua/convert.h"
#include "engine/render/camera.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace presentation {

namespace tw = engine::tween;
namespace ui = engine::ui;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

namespace {

// Keeps a requested duration of 0 above zero. From 256 seconds up the sum rounds back to the
// duration, as floats there lie about 0.00003 apart.
constexpr float kExtra = 0.00001f;

tw::Manager& Tweens() { return tw::Manager::Current(); }

// Returns the pointer it checked, so the test can sit inside a factory's argument list and a null
// target throws before any tween is made.
Transform* Need(Transform* t) {
  if (!t) throw std::invalid_argument("target is nil");
  return t;
}

float Longer(float duration) { return duration + kExtra; }

// Every graphic on an active object at or below `t`.
void Graphics(Transform* t, std::vector<ui::Graphic*>& out) {
  // Stopping here leaves the children unvisited, which loses nothing because they are inactive in
  // the hierarchy too.
  if (!t->sceneObject()->activeInHierarchy()) return;
  for (ui::Graphic* g : t->sceneObject()->GetComponents<ui::Graphic>()) out.push_back(g);
  for (Transform* c : t->children()) Graphics(c, out);
}

// The start callback of the *All factories: a tint cross-fade on every graphic of the subtree.
tw::Callback CrossFadeAll(Ref<Transform> root, engine::Color to, bool alphaOnly, float duration) {
  // The captures are copies, as this runs after the factory has returned. The subtree is gathered
  // when the tween starts, so graphics added since the factory call are included; if the root has
  // been destroyed by then, nothing fades.
  return [root, to, alphaOnly, duration] {
    Transform* t = root.get();
    if (!t) return;
    std::vector<ui::Graphic*> graphics;
    Graphics(t, graphics);
    for (ui::Graphic* g : graphics) {
      if (alphaOnly) g->CrossFadeAlpha(to.a, duration, false);
      else g->CrossFadeColor(to, duration, false, true);
    }
  };
}

}  // namespace

// `sequence` stays empty, which is what makes Append, Join and the other sequence calls leave such
// a handle unchanged. The easing set here is a starting point that Ease can replace.
LuaTween::Ptr LuaTween::Wrap(tw::TweenRef t) {
  auto h = std::make_shared<LuaTween>();
  h->tweener = t;
  h->current = t;
  h->current.SetEase(tw::Ease::Linear);
  return h;
}

// Writes to the manager that is current at the time of the call; a manager that becomes current
// later does not get these settings from here.
void LuaTween::Init() {
  tw::Manager& m = Tweens();
  m.defaults.updateType = tw::UpdateType::Late;
  m.defaults.timeScaleIndependent = true;
}

// Unlike Wrap this sets no easing, and it leaves `tweener` empty, so From has no effect on the
// handle.
LuaTween::Ptr LuaTween::Sequence() {
  auto h = std::make_shared<LuaTween>();
  h->sequence = Tweens().NewSequence();
  h->current = h->sequence;
  return h;
}

// Animates a constant 0 into an empty setter, so it takes up time and changes nothing. The fades
// and colour changes fall back on it when they find nothing to animate, which keeps the script's
// chain and its timing working. `target` is not used and may be null.
LuaTween::Ptr LuaTween::NoneTo(Transform* target, float duration) {
  return Wrap(Tweens().To<int>([] { return 0; }, [](const int&) {}, 0, Longer(duration)));
}

LuaTween::Ptr LuaTween::To(Transform* target, int startValue, int endValue, float duration, LuaCallback setter) {
  auto h = std::make_shared<LuaTween>();
  // Starting from `startValue` means the script is not told the value it began with. Counting from
  // 0 to 3, it is called on a change to 1, 2 or 3, not on each frame that repeats a value.
  h->last_ = startValue;
  LuaTween* raw = h.get();  // the tween lives no longer than its handle needs it
  tw::TweenRef t = Tweens().To<int>([startValue] { return startValue; },
                                    [h, raw, setter](const int& v) {
                                      // The captured `h` keeps the handle, and with it `last_`,
                                      // alive as long as the tween holds this setter, so `raw`
                                      // stays valid even when the script drops its reference.
                                      LuaTween* self = raw;
                                      if (v == self->last_) return;
                                      // Recorded before the script runs, so a call that fails
                                      // still counts the value as passed on.
                                      self->last_ = v;
                                      if (setter.IsValid()) engine::lua::Invoke(setter, v);
                                    },
                                    endValue, Longer(duration));
  h->tweener = t;
  h->current = t;
  h->current.SetEase(tw::Ease::Linear);
  return h;
}

engine::Camera* LuaTween::UICamera() {
  static Ref<engine::Camera> cached;
  // A failed lookup stores null, so the path is searched again on each call until the camera
  // exists.
  if (!cached) {
    engine::SceneObject* o = engine::SceneObject::Find("Main/Canvas/UICamera");
    cached = Ref<engine::Camera>(o ? o->GetComponent<engine::Camera>() : nullptr);
  }
  return cached.get();
}

namespace {
// Serves the screen-space moves, which cannot convert a point without a camera; the exception
// comes before any tween is created.
engine::Camera* NeedCamera() {
  engine::Camera* cam = LuaTween::UICamera();
  if (!cam) throw std::runtime_error("no UI camera at Main/Canvas/UICamera");
  return cam;
}
}  // namespace

LuaTween::Ptr LuaTween::MoveTo(Transform* target, Vector3 pos, float duration) {
  Need(target);
  // Converted once, at creation, so moving the camera afterwards does not change the destination.
  const Vector3 world = NeedCamera()->ScreenToWorldPoint(pos);
  return Wrap(tw::MoveTo(Tweens(), target, world, Longer(duration)));
}

LuaTween::Ptr LuaTween::WorldMoveTo(Transform* target, Vector3 pos, float duration) {
  return Wrap(tw::MoveTo(Tweens(), Need(target), pos, Longer(duration)));
}

LuaTween::Ptr LuaTween::MoveBy(Transform* target, Vector3 pos, float duration) {
  Need(target);
  engine::Camera* cam = NeedCamera();
  // The difference between two converted points cancels the camera's own position and leaves a
  // pure offset: if the screen origin maps to (-5, -3) and the given point to (-4, -3), the target
  // moves by (1, 0).
  const Vector3 by = cam->ScreenToWorldPoint(pos) - cam->ScreenToWorldPoint(Vector3::zero());
  return Wrap(tw::MoveBy(Tweens(), target, by, Longer(duration)));
}

LuaTween::Ptr LuaTween::LocalMoveTo(Transform* target, Vector3 pos, float duration) {
  return Wrap(tw::MoveTo(Tweens(), Need(target), pos, Longer(duration), tw::Space::Local));
}

LuaTween::Ptr LuaTween::LocalMoveBy(Transform* target, Vector3 pos, float duration) {
  return Wrap(tw::MoveBy(Tweens(), Need(target), pos, Longer(duration), tw::Space::Local));
}

// Passes the full rotation mode, where RotateToWithDefaultMode and LocalRotateTo pass the shortest
// one, so the three are not interchangeable.
LuaTween::Ptr LuaTween::RotateTo(Transform* target, Vector3 angle, float duration) {
  return Wrap(tw::RotateTo(Tweens(), Need(target), angle, Longer(duration), tw::RotateMode::Full));
}

LuaTween::Ptr LuaTween::RotateToWithDefaultMode(Transform* target, Vector3 angle, float duration) {
  return Wrap(tw::RotateTo(Tweens(), Need(target), angle, Longer(duration), tw::RotateMode::Shortest));
}

LuaTween::Ptr LuaTween::LocalRotateTo(Transform* target, Vector3 angle, float duration) {
  return Wrap(tw::RotateTo(Tweens(), Need(target), angle, Longer(duration), tw::RotateMode::Shortest, tw::Space::Local));
}

LuaTween::Ptr LuaTween::RotateBy(Transform* target, Vector3 angle, float duration) {
  return Wrap(tw::RotateBy(Tweens(), Need(target), angle, Longer(duration)));
}

LuaTween::Ptr LuaTween::ScaleTo(Transform* target, Vector3 scale, float duration) {
  return Wrap(tw::ScaleTo(Tweens(), Need(target), scale, Longer(duration)));
}

LuaTween::Ptr LuaTween::ScaleBy(Transform* target, Vector3 scale, float duration) {
  return Wrap(tw::ScaleBy(Tweens(), Need(target), scale, Longer(duration)));
}

// The graphic is tried first, so an object that also has a canvas group fades only its graphic.
// With neither, an idle tween of the same length is returned.
LuaTween::Ptr LuaTween::FadeTo(Transform* target, int opacity, float duration) {
  Need(target);
  // 255 gives 1 and 128 about 0.502; values outside 0..255 are not clamped here.
  const float to = static_cast<float>(opacity) / 255.0f;
  engine::SceneObject* so = target->sceneObject();
  if (ui::Graphic* g = so->GetComponent<ui::Graphic>()) {
    // The closures hold a reference that turns null with the graphic, so one destroyed during the
    // fade reads as 0 and is no longer written.
    Ref<ui::Graphic> ref(g);
    return Wrap(Tweens().To<float>([ref] { return ref ? ref->color().a : 0.0f; },
                                   [ref](const float& a) {
                                     if (ui::Graphic* x = ref.get()) {
                                       // Reading the colour again at each step changes only the
                                       // alpha and keeps any tint set by other code meanwhile.
                                       engine::Color c = x->color();
                                       c.a = a;
                                       x->set_color(c);
                                     }
                                   },
                                   to, Longer(duration), g));
  }
  if (ui::CanvasGroup* cg = so->GetComponent<ui::CanvasGroup>()) {
    Ref<ui::CanvasGroup> ref(cg);
    return Wrap(Tweens().To<float>([ref] { return ref ? ref->alpha : 0.0f; },
                                   [ref](const float& a) { if (ui::CanvasGroup* x = ref.get()) x->alpha = a; }, to,
                                   Longer(duration), cg));
  }
  return NoneTo(target, duration);
}

// Two effects run together: the tween changes the target's own graphic or canvas group, while the
// start callback cross-fades the alpha of every active graphic in the subtree, the target's
// included. The cross-fade gets the duration as asked, without the extra.
LuaTween::Ptr LuaTween::FadeToAll(Transform* target, int opacity, float duration) {
  Ptr h = FadeTo(target, opacity, duration);
  engine::Color to = engine::Color::white();
  to.a = static_cast<float>(opacity) / 255.0f;
  h->current.OnStart(CrossFadeAll(Ref<Transform>(target), to, true, duration));
  return h;
}

// Unlike FadeTo this tries no canvas group: without a graphic on the target itself, the result is
// an idle tween.
LuaTween::Ptr LuaTween::ColorTo(Transform* target, engine::Color color, float duration) {
  Need(target);
  const engine::Color to = color * (1.0f / 255.0f);
  if (ui::Graphic* g = target->sceneObject()->GetComponent<ui::Graphic>()) {
    Ref<ui::Graphic> ref(g);
    return Wrap(Tweens().To<engine::Color>([ref] { return ref ? ref->color() : engine::Color(); },
                                           [ref](const engine::Color& c) { if (ui::Graphic* x = ref.get()) x->set_color(c); },
                                           to, Longer(duration), g));
  }
  return NoneTo(target, duration);
}

LuaTween::Ptr LuaTween::ColorToAll(Transform* target, engine::Color color, float duration) {
  Ptr h = ColorTo(target, color, duration);
  // The colour is scaled again because the cross-fade needs the 0..1 form and ColorTo keeps its
  // converted value to itself. ColorTo has also rejected a null target by now.
  h->current.OnStart(CrossFadeAll(Ref<Transform>(target), color * (1.0f / 255.0f), false, duration));
  return h;
}

namespace {
tw::ShakeSettings Settings(Vector3 strength, int vibrato, float randomness, bool snapping) {
  tw::ShakeSettings s;
  s.strengthX = strength.x;
  s.strengthY = strength.y;
  s.strengthZ = strength.z;
  s.vibrato = vibrato;
  s.randomness = randomness;
  s.snapping = snapping;
  return s;
}
}  // namespace

LuaTween::Ptr LuaTween::ShakePosition(Transform* target, float duration, float strength, int vibrato, float randomness,
                                      bool snapping) {
  return ShakePositionAxes(target, duration, {strength, strength, strength}, vibrato, randomness, snapping);
}

// The duration is passed on unextended, so a shake of zero length reaches the engine as zero.
LuaTween::Ptr LuaTween::ShakePositionAxes(Transform* target, float duration, Vector3 strength, int vibrato,
                                          float randomness, bool snapping) {
  return Wrap(tw::ShakePosition(Tweens(), Need(target), duration, Settings(strength, vibrato, randomness, snapping)));
}

// Snapping is fixed to off here and in ShakeRotation; only the position shakes let the script
// choose it.
LuaTween::Ptr LuaTween::ShakeScale(Transform* target, float duration, float strength, int vibrato, float randomness) {
  return Wrap(tw::ShakeScale(Tweens(), Need(target), duration,
                             Settings({strength, strength, strength}, vibrato, randomness, false)));
}

LuaTween::Ptr LuaTween::ShakeRotation(Transform* target, float duration, float strength, int vibrato, float randomness) {
  return Wrap(tw::ShakeRotation(Tweens(), Need(target), duration,
                                Settings({strength, strength, strength}, vibrato, randomness, false)));
}

// An unknown code throws before anything is set, so the tween keeps the easing it had.
LuaTween::Ptr LuaTween::Ease(int code) {
  auto e = tw::EaseFromCode(code);
  if (!e) throw std::invalid_argument("ease code " + std::to_string(code) + " is not one of 1..35");
  current.SetEase(*e);
  return self();
}

LuaTween::Ptr LuaTween::Delay(float seconds) {
  current.SetDelay(seconds);
  return self();
}

LuaTween::Ptr LuaTween::From() {
  if (tweener) tweener.From();
  return self();
}

LuaTween::Ptr LuaTween::Loop(int loops, int loopType) {
  // The cast below would let any integer through as a loop type, so the range is checked first.
  // `loops` is passed on unchecked.
  if (loopType < 0 || loopType > 2) throw std::invalid_argument("loop type " + std::to_string(loopType) + " is not 0, 1 or 2");
  current.SetLoops(loops, static_cast<tw::LoopType>(loopType));
  return self();
}

LuaTween::Ptr LuaTween::SetAutoKill(bool on) {
  current.SetAutoKill(on);
  return self();
}

LuaTween::Ptr LuaTween::Play() {
  current.Play();
  return self();
}

LuaTween::Ptr LuaTween::Pause() {
  current.Pause();
  return self();
}

LuaTween::Ptr LuaTween::Complete() {
  current.Complete();
  return self();
}

LuaTween::Ptr LuaTween::Rewind() {
  current.Rewind();
  return self();
}

LuaTween::Ptr LuaTween::Restart() {
  current.Restart();
  return self();
}

LuaTween::Ptr LuaTween::Kill(bool complete) {
  current.Kill(complete);
  return self();
}

// Handles must be owned by a shared_ptr, as those from Wrap, To and Sequence are: self() relies on
// shared_from_this, which throws otherwise.
LuaTween::Ptr LuaTween::On(tw::Event e, LuaCallback fn) {
  // The tween keeps the handle alive for its callbacks; the handle only refers to the tween.
  Ptr keep = self();
  current.On(e, [keep, fn] {
    // Validity is tested when the event fires, not at registration, so a function released in
    // between is skipped. The script receives this same handle and can go on chaining from it.
    if (fn.IsValid()) engine::lua::Invoke(fn, keep);
  });
  return self();
}

// Adds the other handle's `current`, so a single tween and a whole nested sequence are both
// accepted. On a handle that is no sequence, or with a null `other`, the call is ignored and the
// chain goes on.
LuaTween::Ptr LuaTween::Append(const Ptr& other) {
  if (sequence && other) sequence.Append(other->current);
  return self();
}

LuaTween::Ptr LuaTween::Join(const Ptr& other) {
  if (sequence && other) sequence.Join(other->current);
  return self();
}

// Time 0 is the start of the sequence, not its present end.
LuaTween::Ptr LuaTween::Insert(const Ptr& other) { return InsertTime(0, other); }

LuaTween::Ptr LuaTween::InsertTime(float seconds, const Ptr& other) {
  if (sequence && other) sequence.Insert(seconds, other->current);
  return self();
}

LuaTween::Ptr LuaTween::AppendInterval(float seconds) {
  if (sequence) sequence.AppendInterval(seconds);
  return self();
}

// Unlike the event callbacks, this one passes the script no handle and so holds no reference to
// it.
LuaTween::Ptr LuaTween::AppendCallback(LuaCallback fn) {
  if (sequence) sequence.AppendCallback([fn] { if (fn.IsValid()) engine::lua::Invoke(fn); });
  return self();
}

}  // namespace presentation
