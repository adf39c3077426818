#pragma once
// Script faces of the rect helpers and text placement types of the engine module, and the
// engine's callback-only delegate constructors (camera, application, audio clip, rect transform,
// canvas, font), each into the registry's current (engine) module.

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine::ui_lua {

void RegisterRectTransformUtilityLua(lua::Registry& r);  // RectTransformUtility
void RegisterRectOffsetLua(lua::Registry& r);            // RectOffset
void RegisterTextAnchorLua(lua::Registry& r);            // TextAnchor
void RegisterHorizontalWrapModeLua(lua::Registry& r);
void RegisterVerticalWrapModeLua(lua::Registry& r);
void RegisterTextMeshLua(lua::Registry& r);              // TextMesh
// The nested modules Camera, Application, AudioClip, RectTransform, Canvas and Font with their
// callback constructors; the classes (when registered) keep their tables.
void RegisterEngineCallbacksLua(lua::Registry& r);
// Their types in the delegate table under `module` (those whose signature has no maker yet).
void RegisterEngineCallbackTypes(const std::string& module);

}  // namespace engine::ui_lua
