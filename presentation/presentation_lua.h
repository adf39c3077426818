#pragma once
// Script-facing declarations of the presentation classes, each into the registry's current
// module (the export list places them): RegisterPresentationRootLua into the root module,
// RegisterTamsyrLua into "Tamsyr"; RegisterPointerMembersLua adds the pointer-event members
// every component has and the transform's SetImage (after the engine's manual members). RegisterPresentationSceneTypes
// declares the scene components for scene loading without exporting them.

namespace engine::lua {
class Registry;
}

namespace presentation {

void RegisterUIEventLua(engine::lua::Registry& r);
void RegisterLuaTweenLua(engine::lua::Registry& r);
void RegisterPointerEventListenerLua(engine::lua::Registry& r);
void RegisterUIDepthLua(engine::lua::Registry& r);
void RegisterGradientColorLua(engine::lua::Registry& r);
void RegisterGradientAndOutlineControlLua(engine::lua::Registry& r);
void RegisterScrollViewListenerLua(engine::lua::Registry& r);
void RegisterTamsyrLua(engine::lua::Registry& r);
void RegisterPointerMembersLua(engine::lua::Registry& r);
void RegisterPresentationSceneTypes(engine::lua::Registry& r);

}  // namespace presentation
