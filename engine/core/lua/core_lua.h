#pragma once
// Script-facing declarations of the engine core: math value types, objects, components,
// transforms, scene objects and behaviours. Each registers into the registry's current module;
// the export list calls them in its order (the engine module).

#include "engine/core/scene_object.h"
#include "engine/lua/bind.h"
#include "engine/meta/type_info.h"

namespace engine::core_lua {

void RegisterVector2Lua(lua::Registry& r);
void RegisterVector3Lua(lua::Registry& r);
void RegisterVector4Lua(lua::Registry& r);
void RegisterQuaternionLua(lua::Registry& r);
void RegisterColorLua(lua::Registry& r);
void RegisterObjectLua(lua::Registry& r);
void RegisterComponentLua(lua::Registry& r);
void RegisterTransformLua(lua::Registry& r);
void RegisterBehaviourLua(lua::Registry& r);
void RegisterSceneObjectLua(lua::Registry& r);
void RegisterSpaceLua(lua::Registry& r);
void RegisterKeyCodeLua(lua::Registry& r);
void RegisterWrapModeLua(lua::Registry& r);

// All of the above in dependency order.
void RegisterEngineCoreLua(lua::Registry& r);

// For a component class's declaration: `.With(core_lua::AsComponent<T>())` lets scene files and
// scripts add it by type name.
template <class T>
auto AsComponent() {
  return [](meta::TypeInfo& t) { lua::MakeAddable<T>(t); };
}

}  // namespace engine::core_lua
