#pragma once
// Lights and scene settings as data: nothing is lit headless, so these keep what scenes and
// scripts set and hand it back.

#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };

class Light : public Behaviour {
 public:
  LightType type = LightType::Point;
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;
  float spotAngle = 30;
  int cullingMask = -1;

  std::unique_ptr<Component> Clone() const override {
    auto c = std::make_unique<Light>();
    c->type = type;
    c->color = color;
    c->intensity = intensity;
    c->range = range;
    c->spotAngle = spotAngle;
    c->cullingMask = cullingMask;
    c->set_enabled(enabled());
    return c;
  }
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// The scene's fog and ambient settings (one set per process).
struct RenderSettings {
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  Color ambientLight{0.2f, 0.2f, 0.2f, 1};
  float ambientIntensity = 1;
  static RenderSettings& Current() {
    static RenderSettings s;
    return s;
  }
};

}  // namespace engine
