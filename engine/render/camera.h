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
#include "engine/math/vector4.h"
#include "engine/render/command_buffer.h"

namespace engine {

class RenderTexture;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
enum class RenderingPath { UsePlayerSettings = -1, Forward = 1, DeferredShading = 3 };

// Components told just before a camera renders their object (an active object with an enabled
// renderer on a layer the camera draws); Camera::current() is that camera meanwhile.
class WillRenderObjectListener {
 public:
  virtual void OnWillRenderObject() = 0;

 protected:
  WillRenderObjectListener();
  virtual ~WillRenderObjectListener();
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
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  RenderingPath renderingPath = RenderingPath::UsePlayerSettings;
  bool allowMSAA = true;
  bool allowHDR = false;

  // World to camera space (camera space looks down -z); from the transform unless set.
  Matrix4x4 worldToCameraMatrix() const;
  void set_worldToCameraMatrix(const Matrix4x4& m) { view_ = m, has_view_ = true; }
  void ResetWorldToCameraMatrix() { has_view_ = false; }
  // From the projection settings unless set.
  Matrix4x4 projectionMatrix() const;
  void set_projectionMatrix(const Matrix4x4& m) { projection_ = m, has_projection_ = true; }
  void ResetProjectionMatrix() { has_projection_ = false; }
  // The projection with its near plane replaced by `clipPlane` (camera space).
  Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) const;

  // Command buffers run at a stage of this camera's rendering (recorded, not run). The camera
  // does not own them; whoever adds one removes it before it goes.
  void AddCommandBuffer(CameraEvent stage, CommandBuffer* buffer);
  void RemoveCommandBuffer(CameraEvent stage, CommandBuffer* buffer);
  const std::vector<CommandBuffer*>& GetCommandBuffers(CameraEvent stage) const;
  // The camera rendering now, or null outside a render.
  static Camera* current();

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
  Matrix4x4 view_, projection_;
  bool has_view_ = false, has_projection_ = false;
  std::vector<CommandBuffer*> buffers_[2];
};

}  // namespace engine
