/*
 * Hands out one process-wide lightmap list by reference, so callers edit it in place, and clones
 * components by copying their asset reference.
 */
#include "engine/render/lighting.h"

namespace engine::render {

std::vector<LightmapData>& LightmapSettings::lightmaps() {
  static std::vector<LightmapData> list;
  return list;
}

std::unique_ptr<Component> Skybox::Clone() const {
  auto c = std::make_unique<Skybox>();
  c->material = material;
  return c;
}

std::unique_ptr<Component> ReflectionProbe::Clone() const {
  auto c = std::make_unique<ReflectionProbe>();
  c->bakedTexture = bakedTexture;
  return c;
}

}  // namespace engine::render
