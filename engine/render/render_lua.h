#pragma once
// Script faces of the rendering data classes (engine module), and the mesh renderer and render
// texture as lazy preloads under `module` + "." + their names.

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine {

void RegisterLightLua(engine::lua::Registry& r);             // Light
void RegisterShaderLua(engine::lua::Registry& r);            // Shader
void RegisterRendererLua(engine::lua::Registry& r);          // Renderer
void RegisterCameraClearFlagsLua(engine::lua::Registry& r);  // CameraClearFlags
void RegisterParticleSystemLua(engine::lua::Registry& r);    // ParticleSystem
void RegisterLightTypeLua(engine::lua::Registry& r);         // LightType
void RegisterSkinnedMeshRendererLua(engine::lua::Registry& r);
void RegisterRenderSettingsLua(engine::lua::Registry& r);    // RenderSettings
void PreloadMeshRendererLua(engine::lua::Registry& r, const std::string& module);
void PreloadRenderTextureLua(engine::lua::Registry& r, const std::string& module);

}  // namespace engine
