/*
 * Describes the rendering classes and enums to the script registry, one function for each, so they
 * can be registered separately. The strings are the names given to scripts and stand apart from
 * the C++ names: renaming a member here needs only its pointer changed, while changing a string
 * changes what scripts must write.
 */
#include "engine/render/render_lua.h"

#include "engine/lua/bind.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"

namespace engine {

using engine::lua::Registry;
using engine::lua::Static;

void RegisterLightLua(Registry& r) {
  r.Class<Light>("Light")
      .Base<Behaviour>()
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("cullingMask", &Light::cullingMask);
}

void RegisterShaderLua(Registry& r) {
  r.Class<Shader>("Shader")
      .Property("name", [](const Shader& s) { return s.name; })
      // Scripts get a shader for any name (nothing headless can tell a missing one from one that
      // was never shipped): the registered one, else a plain one of that name.
      .Method("Find", Static([](const std::string& name) {
        // Both returns hand back a Shader by value, so a script gets a copy and cannot alter the
        // registered one.
        if (const Shader* s = Shader::Find(name)) return *s;
        // This one is not registered: a later Shader::Find for the name still gives null. An empty
        // name ends here too.
        Shader plain;
        plain.name = name;
        return plain;
      }));
}

void RegisterRendererLua(Registry& r) {
  // Reading `material` from a script has an effect: the first read makes the renderer's own copy,
  // and later changes to the shared material no longer reach it. `sharedMaterial` reads and
  // replaces the shared reference without making a copy.
  r.Class<Renderer>("Renderer")
      .Base<Component>()
      .Field("enabled", &Renderer::enabled)
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Field("sortingLayerID", &Renderer::sortingLayerID)
      .Property("sharedMaterial", [](const Renderer& x) { return x.sharedMaterial.get(); },
                [](Renderer& x, res::Material* m) { x.sharedMaterial = Ref<res::Material>(m); })
      .Property("material", [](Renderer& x) { return x.material(); });
}

void RegisterCameraClearFlagsLua(Registry& r) {
  r.Enum<CameraClearFlags>("CameraClearFlags")
      .Value("Skybox", CameraClearFlags::Skybox)
      .Value("SolidColor", CameraClearFlags::SolidColor)
      .Value("Depth", CameraClearFlags::Depth)
      .Value("Nothing", CameraClearFlags::Nothing);
}

void RegisterParticleSystemLua(Registry& r) {
  // Only the settings and the playing state are bound; emitting, reading and replacing particles
  // stay on the C++ side.
  r.Class<ParticleSystem>("ParticleSystem")
      .Base<Behaviour>()
      .Field("loop", &ParticleSystem::loop)
      .Field("duration", &ParticleSystem::duration)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("time", &ParticleSystem::time)
      .Method("Play", &ParticleSystem::Play)
      .Method("Stop", &ParticleSystem::Stop);
}

void RegisterLightTypeLua(Registry& r) {
  r.Enum<LightType>("LightType")
      .Value("Spot", LightType::Spot)
      .Value("Directional", LightType::Directional)
      .Value("Point", LightType::Point)
      .Value("Area", LightType::Area);
}

void RegisterSkinnedMeshRendererLua(Registry& r) {
  r.Class<SkinnedMeshRenderer>("SkinnedMeshRenderer").Base<Renderer>();
}

void RegisterRenderSettingsLua(Registry& r) {
  using S = RenderSettings;
  // The fields are bound by address to the one object Current() returns. It is a static that lives
  // until the process ends, so the pointers stay valid; an object with a shorter life would leave
  // them dangling.
  auto& s = S::Current();
  r.Class<S>("RenderSettings")
      .StaticField("fog", &s.fog)
      .StaticField("fogColor", &s.fogColor)
      .StaticField("fogDensity", &s.fogDensity)
      .StaticField("fogStartDistance", &s.fogStartDistance)
      .StaticField("fogEndDistance", &s.fogEndDistance)
      .StaticField("ambientLight", &s.ambientLight)
      .StaticField("ambientIntensity", &s.ambientIntensity);
}

void PreloadMeshRendererLua(Registry& r, const std::string& module) {
  // The key carries the module and the class name does not: with module "game" the key is
  // "game.MeshRenderer" and the class is "MeshRenderer".
  r.Preload<MeshRenderer>(module + ".MeshRenderer",
                          [](Registry& r) { r.Class<MeshRenderer>("MeshRenderer").Base<Renderer>(); });
}

void PreloadRenderTextureLua(Registry& r, const std::string& module) {
  r.Preload<RenderTexture>(module + ".RenderTexture", [](Registry& r) {
    r.Class<RenderTexture>("RenderTexture").Base<res::Texture>().Field("depth", &RenderTexture::depth, true);
  });
}

}  // namespace engine
