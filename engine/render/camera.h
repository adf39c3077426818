#pragma once
// Cameras as data: projection settings, a viewport, an optional target texture and the
// conversions between screen, viewport and world. While enabled, a camera "renders" once per
// frame in the render phase: it tells the post-render listeners on its own object.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"

namespace engine {

class RenderTexture;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Components that want a call after their object's camera rendered.
class PostRenderListener {
 public:
  virtual ~PostRenderListener() = default;
  virtual void OnPostRender() = 0;
};

class Camera : public Behaviour {
 public:
  float fieldOfView = 60;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5;  // half the view height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;
  int cullingMask = -1;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
  Rect rect{0, 0, 1, 1};  // normalised viewport
  Ref<RenderTexture> targetTexture;

  // The viewport in pixels of the screen (or of the target texture).
  Rect pixelRect() const;
  float aspect() const;

  // Screen points are pixels (origin bottom left) with z the distance in front of the camera.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // The first enabled camera whose object is tagged "MainCamera", or null.
  static Camera* main();
  static const std::vector<Camera*>& allCameras();

  // Renders now (also when disabled): the post-render listeners of the object are called.
  void Render();
  int renderCount() const { return render_count_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  int hook_ = -1;
  int render_count_ = 0;
};

}  // namespace engine
