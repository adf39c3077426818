#pragma once
// Camera image effects as data. An effect on a camera's object gets the camera's finished image
// after each render and "draws" it through its material: the values handed to the material are
// kept there and each draw is counted, so a headless frame shows what it would have drawn.

#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/math/vector4.h"
#include "engine/render/camera.h"
#include "engine/res/assets.h"

namespace engine {

class PostEffectBase : public Behaviour, public PostRenderListener {
 public:
  std::string shader;  // shader name; empty means none

  // The effect's material, made from `shader` on first use; null (tried again next time)
  // while there is no shader.
  res::Material* _Material();
  int imagesDrawn() const { return images_drawn_; }

 protected:
  void CountDraw() { ++images_drawn_; }

 private:
  std::unique_ptr<res::Material> _material;
  int images_drawn_ = 0;
};

// The ripple from a pointer press: lives 0.5 s of frame time, then removes itself.
class RipperPostEffect : public PostEffectBase {
 public:
  float distanceFactor = 200;
  float timeFactor = -30;
  float totalFactor = 10;
  float waveWidth = 0.04f;
  float waveSpeed = 0.2f;
  float waveStartTime = 0;
  Vector4 startPos;
  float time = 0;

  void OnPostRender() override;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace engine
