#pragma once
// Script-facing declarations of the effect players, into the registry's current module.

namespace engine::lua {
class Registry;
}

namespace presentation {

void RegisterAnimatorManagerLua(engine::lua::Registry& r);
void RegisterDistortionModelLua(engine::lua::Registry& r);  // with MoveType
void RegisterChangeMaterialsLua(engine::lua::Registry& r);
// The scene components of the effects (no script members).
void RegisterEffectSceneTypes(engine::lua::Registry& r);

}  // namespace presentation
