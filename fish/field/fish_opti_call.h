#pragma once
// FishOptiCall: transform access for the scripts in plain numbers only, so that no vector or
// rotation value has to be boxed for Lua on the fish field's hot script paths. Getters return
// their first component and hand the others back through the reference parameters; the script
// binding returns all of them in order. Never instantiated: only the static functions are used.

#include "engine/core/component.h"

namespace engine {
class SceneObject;
namespace lua {
class Registry;
}
}  // namespace engine

namespace fish {

class FishOptiCall : public engine::Component {
 public:
  // `y` and `z` are outputs.
  static float GetTransformLocalPos(engine::SceneObject* obj, float& y, float& z);
  static float GetTransformPos(engine::SceneObject* obj, float& y, float& z);
  static float GetTransformUp(engine::SceneObject* obj, float& y, float& z);
  // Moves the object along its own up axis by speed × frame time.
  static void TransformTranslate(engine::SceneObject* obj, float speed);
  static void SetTransformLocalPos(engine::SceneObject* obj, float x, float y, float z);
  static void SetTransformPos(engine::SceneObject* obj, float x, float y, float z);
  // The quaternion goes to the transform as given; the transform keeps its rotations unit-length.
  static void SetTransformLocalRotation(engine::SceneObject* obj, float x, float y, float z, float w);
  static void SetTransformLocalScale(engine::SceneObject* obj, float x, float y, float z);
  // Turns the object the shortest way so that its up axis points along (x, y, z); a zero
  // direction leaves it as it is.
  static void SetTransformUp(engine::SceneObject* obj, float x, float y, float z);
  static void SetTransformRotation(engine::SceneObject* obj, float x, float y, float z, float w);
  static void SetTransformEuler(engine::SceneObject* obj, float x, float y, float z);
  // The roll about the world forward axis that points the up axis along (x, y): returns qx and
  // writes qy, qz, qw into y, z, w. (1, 0, 0) gives (0, 0, -0.7071, 0.7071).
  static float LookRotaionQuaternion(float x, float& y, float& z, float& w);
  // Euler angles in degrees, each in [0, 360): returns ex and writes ey, ez into y, z.
  static float GetQuaternionEulerAngles(float x, float& y, float& z, float w);
};

// FishOptiCall in the calling module: a component class without a constructor.
void RegisterFishOptiCallLua(engine::lua::Registry& r);

}  // namespace fish
