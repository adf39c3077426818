/*
 * Implements transform access in two layers: static functions that work on plain floats, and a
 * registration that exposes them to scripts. Functions taking an object go through TransformOf, so
 * a missing object raises the same exception in each. Setters are bound directly, while functions
 * with reference outputs get hand-written wrappers that push every component onto the Lua stack.
 */
#include "fish/field/fish_opti_call.h"

#include <stdexcept>

#include "engine/core/lua/core_lua.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/lua/bind.h"

namespace fish {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Throws on a null object instead of dereferencing it. The reference belongs to the object and is
// meant for immediate use.
engine::Transform& TransformOf(engine::SceneObject* obj) {
  if (!obj) throw std::invalid_argument("FishOptiCall: the scene object is missing");
  return *obj->transform();
}

// Adapts a vector to the convention of the getters: x is the return value, y and z leave through
// the references.
float Split(Vector3 v, float& y, float& z) {
  y = v.y;
  z = v.z;
  return v.x;
}

}  // namespace

float FishOptiCall::GetTransformLocalPos(engine::SceneObject* obj, float& y, float& z) {
  return Split(TransformOf(obj).localPosition(), y, z);
}

float FishOptiCall::GetTransformPos(engine::SceneObject* obj, float& y, float& z) {
  return Split(TransformOf(obj).position(), y, z);
}

float FishOptiCall::GetTransformUp(engine::SceneObject* obj, float& y, float& z) {
  return Split(TransformOf(obj).up(), y, z);
}

void FishOptiCall::TransformTranslate(engine::SceneObject* obj, float speed) {
  const float dt = engine::Runtime::Get().time().deltaTime();
  // Speed is in units per second, so 2 with a frame of 0.5 s moves the object 1 unit; a negative
  // speed moves it backwards.
  TransformOf(obj).Translate(Vector3::up() * (speed * dt), engine::Transform::Space::Self);
}

void FishOptiCall::SetTransformLocalPos(engine::SceneObject* obj, float x, float y, float z) {
  TransformOf(obj).set_localPosition({x, y, z});
}

void FishOptiCall::SetTransformPos(engine::SceneObject* obj, float x, float y, float z) {
  TransformOf(obj).set_position({x, y, z});
}

void FishOptiCall::SetTransformLocalRotation(engine::SceneObject* obj, float x, float y, float z, float w) {
  TransformOf(obj).set_localRotation({x, y, z, w});
}

void FishOptiCall::SetTransformLocalScale(engine::SceneObject* obj, float x, float y, float z) {
  TransformOf(obj).set_localScale({x, y, z});
}

void FishOptiCall::SetTransformUp(engine::SceneObject* obj, float x, float y, float z) {
  engine::Transform& t = TransformOf(obj);
  const Vector3 to(x, y, z);
  // A zero vector has no direction to turn towards, so the rotation is left alone before
  // FromToRotation sees it.
  if (to.sqrMagnitude() == 0) return;
  // Both directions are in world space, so the correction is multiplied on the left, after the
  // current rotation. The reverse order would apply it in the object's own axes and miss the
  // target.
  t.set_rotation(Quaternion::FromToRotation(t.up(), to) * t.rotation());
}

void FishOptiCall::SetTransformRotation(engine::SceneObject* obj, float x, float y, float z, float w) {
  TransformOf(obj).set_rotation({x, y, z, w});
}

void FishOptiCall::SetTransformEuler(engine::SceneObject* obj, float x, float y, float z) {
  TransformOf(obj).set_eulerAngles({x, y, z});
}

float FishOptiCall::LookRotaionQuaternion(float x, float& y, float& z, float& w) {
  // y and z are inputs as well as outputs: the quaternion is built from all three numbers before
  // either is overwritten.
  const Quaternion q = Quaternion::LookRotation(Vector3::forward(), {x, y, z});
  y = q.y;
  z = q.z;
  w = q.w;
  return q.x;
}

float FishOptiCall::GetQuaternionEulerAngles(float x, float& y, float& z, float w) {
  // The quaternion and its angles are computed by value before Split writes y and z, so sharing
  // those variables for input and output is sound.
  return Split(Quaternion(x, y, z, w).eulerAngles(), y, z);
}

// ---------------------------------------------------------------- script surface

namespace {

namespace lua = engine::lua;
using Obj = engine::SceneObject*;

// Leaves three results on the Lua stack and sets the result count to match. A caller that pushes
// more must raise `ret` itself.
void Push3(lua::ManualCall& c, float x, float y, float z) {
  lua_pushnumber(c.L, x);
  lua_pushnumber(c.L, y);
  lua_pushnumber(c.L, z);
  c.ret = 3;
}

// These are static functions called without a self argument, so the object is at stack index 1.
Obj ObjectAt(lua::ManualCall& c) { return lua::TraitsOf<Obj>::Get(c.L, 1); }

// A getter of the object's vector: (object, placeholder, placeholder) -> x, y, z.
template <float (*F)(engine::SceneObject*, float&, float&)>
void VectorGetter(lua::ClassBuilder<FishOptiCall>& c, const char* name) {
  // The getter is a template argument, which lets the lambda call it without capturing anything.
  c.Manual(
      name,
      [](lua::ManualCall& m) {
        // The script's two placeholders may be any value and are never read; y and z start at 0
        // and are filled by the getter.
        float y = 0, z = 0;
        const float x = F(ObjectAt(m), y, z);
        Push3(m, x, y, z);
      },
      true, {{lua::Arg<Obj>, lua::Arg<lua::Value>, lua::Arg<lua::Value>}});
}

}  // namespace

void RegisterFishOptiCallLua(lua::Registry& r) {
  using F = FishOptiCall;
  auto c = r.Class<F>("FishOptiCall");
  c.Base<engine::Component>();
  VectorGetter<&F::GetTransformLocalPos>(c, "GetTransformLocalPos");
  VectorGetter<&F::GetTransformPos>(c, "GetTransformPos");
  VectorGetter<&F::GetTransformUp>(c, "GetTransformUp");
  // These have no outputs, so the binder can convert their arguments without a manual wrapper.
  c.Method("TransformTranslate", lua::Static(&F::TransformTranslate))
      .Method("SetTransformLocalPos", lua::Static(&F::SetTransformLocalPos))
      .Method("SetTransformPos", lua::Static(&F::SetTransformPos))
      .Method("SetTransformLocalRotation", lua::Static(&F::SetTransformLocalRotation))
      .Method("SetTransformLocalScale", lua::Static(&F::SetTransformLocalScale))
      .Method("SetTransformUp", lua::Static(&F::SetTransformUp))
      .Method("SetTransformRotation", lua::Static(&F::SetTransformRotation))
      .Method("SetTransformEuler", lua::Static(&F::SetTransformEuler));
  c.Manual(
      "LookRotaionQuaternion",
      [](lua::ManualCall& m) {
        // The fourth script argument is a placeholder for w and is ignored; the first three are
        // the direction.
        float y = m.Vfloat(2), z = m.Vfloat(3), w = 0;
        const float x = F::LookRotaionQuaternion(m.Vfloat(1), y, z, w);
        Push3(m, x, y, z);
        // w goes on top of the three values from Push3, and the count rises from 3 to 4 so that
        // the script receives x, y, z, w in order.
        lua_pushnumber(m.L, w);
        m.ret = 4;
      },
      true, {{lua::Arg<float>, lua::Arg<float>, lua::Arg<float>, lua::Arg<lua::Value>}});
  c.Manual(
      "GetQuaternionEulerAngles",
      [](lua::ManualCall& m) {
        // Here the fourth argument is a real input, the quaternion's w, and only three angles come
        // back.
        float y = m.Vfloat(2), z = m.Vfloat(3);
        const float x = F::GetQuaternionEulerAngles(m.Vfloat(1), y, z, m.Vfloat(4));
        Push3(m, x, y, z);
      },
      true, {{lua::Arg<float>, lua::Arg<float>, lua::Arg<float>, lua::Arg<float>}});
}

}  // namespace fish
