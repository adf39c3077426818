#pragma once
// Hand-written members that the user-interface scripts use on transforms and components, with
// the optional child path: a function with n value parameters called with more than n + 1
// arguments and a non-empty text in argument 2 acts on the descendant at that path (an error
// when there is none); values are read from the end of the argument list.
//
// Transform: SetActive([path,] active), AddComponent([path,] type), SubGet([path,] type name),
//            Hide([path]), Show([path]), x, y, z (local position; writing one keeps the others).
// Component: SetActive(active), Hide(), Show(), activeSelf (read-only).

namespace engine::lua {
class Registry;
class ManualCall;
}

namespace engine {
class Component;
class Transform;
}

namespace engine::core_lua {

// Adds the members to the Transform and Component classes registered earlier in this state.
void RegisterManualLua(lua::Registry& r);

// For the members other layers add the same way: the transform a transform member with `values`
// value parameters acts on (itself or the descendant at the child path), and the component a
// component member is called on (an error when nil).
Transform* ManualTarget(lua::ManualCall& c, int values);
Component* ManualSelfComponent(lua::ManualCall& c);

}  // namespace engine::core_lua
