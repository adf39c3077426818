#pragma once
// Baked lighting as data: the scene's list of lightmaps, the sky of a camera and reflection
// probes with their baked textures.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/res/assets.h"

namespace engine::render {

struct LightmapData {
  Ref<res::Texture> lightmapColor;
};

// The lightmaps of the loaded scenes (one list, as the engine keeps it).
class LightmapSettings {
 public:
  static std::vector<LightmapData>& lightmaps();
};

// The sky drawn behind a camera's image when it clears with the sky.
class Skybox : public Component {
 public:
  Ref<res::Material> material;
  std::unique_ptr<Component> Clone() const override;
};

class ReflectionProbe : public Component {
 public:
  Ref<res::Texture> bakedTexture;
  std::unique_ptr<Component> Clone() const override;
};

}  // namespace engine::render
