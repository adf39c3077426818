#include "engine/render/post_effect.h"

#include "engine/core/runtime.h"
#include "engine/render/material_props.h"

namespace engine {

res::Material* PostEffectBase::_Material() {
  if (!_material && !shader.empty()) {
    _material = std::make_unique<res::Material>();
    _material->shader = shader;
    _material->set_name(shader);
  }
  return _material.get();
}

// Frame time, also when the start runs inside a fixed step.
void RipperPostEffect::Start() { waveStartTime = static_cast<float>(Runtime::Get().time().timeAsDouble()); }

void RipperPostEffect::Update() {
  time += Runtime::Get().time().deltaTime();
  if (time >= 0.5f) Object::Destroy(this);
}

void RipperPostEffect::OnPostRender() {
  // Without a material there is nothing to draw the image through: the image passes unchanged.
  res::Material* m = _Material();
  if (!m) return;
  render::SetFloat(*m, "_distanceFactor", distanceFactor);
  render::SetFloat(*m, "_timeFactor", timeFactor);
  render::SetFloat(*m, "_totalFactor", totalFactor);
  render::SetFloat(*m, "_waveWidth", waveWidth);
  render::SetFloat(*m, "_curWaveDis", (static_cast<float>(Runtime::Get().time().timeAsDouble()) - waveStartTime) * waveSpeed);
  render::SetVector(*m, "_startPos", startPos);
  CountDraw();
}

}  // namespace engine
