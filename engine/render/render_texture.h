/*
 * Adds a depth bit count and a format to the asset texture, allocating no pixels.
 */
#pragma once
// A texture a camera renders into (data only).

#include "engine/res/assets.h"

namespace engine {

enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Default = 7, DefaultHDR = 9 };

class RenderTexture final : public res::Texture {
 public:
  RenderTexture(int w, int h, int depthBits, RenderTextureFormat f = RenderTextureFormat::Default)
      : depth(depthBits), format(f) {
    // These belong to the base class, so the initialiser list cannot name them.
    width = w;
    height = h;
  }
  int depth = 0;
  RenderTextureFormat format = RenderTextureFormat::Default;
  const char* TypeName() const override { return "RenderTexture"; }
};

}  // namespace engine
