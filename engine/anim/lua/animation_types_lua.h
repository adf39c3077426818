#pragma once
// Script faces of the animation types: the enumerations and the tracked-reference base into the
// current (engine) module; the legacy clip player, its clip, its state and the blend weights as
// lazy preloads under `module` + "." + their names.

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine::anim_lua {

void RegisterTrackedReferenceLua(engine::lua::Registry& r);  // TrackedReference
void RegisterAnimationBlendModeLua(engine::lua::Registry& r);
void RegisterQueueModeLua(engine::lua::Registry& r);
void RegisterPlayModeLua(engine::lua::Registry& r);
void RegisterAnimatorCullingModeLua(engine::lua::Registry& r);
void PreloadAnimationLua(engine::lua::Registry& r, const std::string& module);
void PreloadAnimationClipLua(engine::lua::Registry& r, const std::string& module);
void PreloadAnimationStateLua(engine::lua::Registry& r, const std::string& module);
void PreloadBlendWeightsLua(engine::lua::Registry& r, const std::string& module);

}  // namespace engine::anim_lua
