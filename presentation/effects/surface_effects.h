#pragma once
// Effects on materials, particles and baked lighting: the tint, fade and scroll of an effect's
// material with its lifetime; the flowing-light parameters of an interface image; the swirl of
// live particles about an axis; the baked lighting an instantiated template was made with.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/lighting.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/res/assets.h"
#include "engine/ui/graphic.h"

namespace presentation {

class BaseMaterial : public engine::Behaviour {
 public:
  float life = 0;
  engine::Color _TintColor{0.5f, 0.5f, 0.5f, 0.5f};
  engine::AnimationCurve alphaCurve = engine::AnimationCurve::Constant(0, 2, 1);
  engine::Vector2 UVTile{1, 1};
  engine::Vector2 UVSpeed;
  engine::Ref<engine::Renderer> myRender;

  void DovikDelete();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Start() override;
  void Update() override;
};

class SetFlowTexMaterial : public engine::Behaviour {
 public:
  float widthRate = 1, heightRate = 1, xOffsetRate = 0, yOffsetRate = 0;
  engine::Ref<engine::ui::Graphic> maskableGraphic;
  engine::Ref<engine::res::Texture> flowTex;
  engine::Color tintCol{0, 0, 0, 0};
  float speed = 2;
  engine::Vector2 tiling{1, 1};
  float amScale = 0.05f;
  float width = 1;

 protected:
  void Awake() override;
  void Start() override;
};

class Vortex : public engine::Behaviour {
 public:
  engine::Vector3 direction{0, 0, 1};
  float strength = 1;
  bool useCurve = false;
  engine::AnimationCurve vortexOverLifetime;

  const std::vector<engine::Particle>& buffer() const { return m_Particles; }

 protected:
  void LateUpdate() override;

 private:
  std::vector<engine::Particle> m_Particles;
};

class TemplateLightmapData : public engine::Behaviour {
 public:
  struct RendererInfo {
    engine::Ref<engine::Renderer> renderer;
    int lightmapIndex = 0;
    engine::Vector4 lightmapOffsetScale;
  };
  std::vector<RendererInfo> m_RendererInfo;
  std::vector<engine::Ref<engine::res::Texture>> m_Lightmaps;
  std::vector<engine::Ref<engine::res::Texture>> m_RPmaps;
  std::vector<engine::Ref<engine::render::ReflectionProbe>> m_RPComponent;

 protected:
  void Start() override;
};

}  // namespace presentation
