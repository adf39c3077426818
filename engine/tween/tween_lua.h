#pragma once
// The tweening library's script face: the facade `Tweens` (value tweens through getter and setter
// callbacks, sequences, defaults), handles of its tweens, their enumerations, and the callback
// types scripts make getters, setters and event callbacks from.

#include <memory>

#include "engine/tween/tween.h"

namespace engine::lua {
class Registry;
}

namespace engine::tween {

// A script's handle of one tween; operations on a killed tween do nothing. Chained methods hand
// back the handle they were called on.
struct TweenHandle : std::enable_shared_from_this<TweenHandle> {
  TweenRef ref;
  virtual ~TweenHandle() = default;
};
struct TweenerHandle : TweenHandle {};
struct SequenceHandle : TweenHandle {};
// Tweeners of 2- and 3-component vectors (start and end values readable).
template <class V>
struct VectorTweener : TweenerHandle {};

// A new handle of a live tween; null for none or a killed one.
template <class H>
std::shared_ptr<H> HandleOf(const TweenRef& r) {
  if (!r) return nullptr;
  auto h = std::make_shared<H>();
  h->ref = r;
  return h;
}

// Path tweens are not in the library; their settings are kept for scripts that read them.
enum class PathType { Linear = 0, CatmullRom = 1 };
enum class PathMode { Ignore = 0, Full3D = 1, TopDown2D = 2, Sidescroller2D = 3 };

// The module's classes, enumerations and callback constructors (with its "Core" sub-module).
void RegisterTweenLua(lua::Registry& r);
// Puts the module's callback types in the delegate table (types another module named first
// keep that name). `module` is the module's full name.
void RegisterTweenDelegateTypes(const char* module);

}  // namespace engine::tween
