/*
 * Converts points between screen, viewport and world, builds the view and projection matrices, and
 * runs a camera's render callbacks. The point conversions share pixelRect and aspect and work from
 * the fields and the transform, so a matrix set by hand does not affect them. OnEnable lists the
 * camera for main and hooks Render into the frame; OnDisable undoes both. During Render a
 * file-wide pointer holds the camera that will-render listeners get from current().
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {
std::vector<WillRenderObjectListener*>& WillRender() {
  static std::vector<WillRenderObjectListener*> listeners;
  return listeners;
}
Camera* rendering = nullptr;
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> cameras;
  return cameras;
}
}  // namespace

Rect Camera::pixelRect() const {
  float w = 0, h = 0;
  if (RenderTexture* rt = targetTexture.get()) {
    w = static_cast<float>(rt->width);
    h = static_cast<float>(rt->height);
  } else if (Runtime* r = Runtime::Current()) {
    w = static_cast<float>(r->screen().width());
    h = static_cast<float>(r->screen().height());
  }
  // A rect of {0.5, 0, 0.5, 1} on a 1920 by 1080 screen gives x 960, width 960 and height 1080.
  // With neither target nor runtime the size is zero, and aspect falls back to 1.
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  const Rect p = pixelRect();
  return p.height > 0 ? p.width / p.height : 1.0f;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  const Rect p = pixelRect();
  return {p.width != 0 ? (screen.x - p.x) / p.width : 0, p.height != 0 ? (screen.y - p.y) / p.height : 0, screen.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const Vector3 v = ScreenToViewportPoint(screen);
  const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
  const Transform* t = transform();
  // Half the view height at this depth: fixed when orthographic, else growing with z. At 60
  // degrees it is about 0.577 at z 1 and 5.77 at z 10.
  float halfH = 0;
  if (orthographic) halfH = orthographicSize;
  else halfH = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad) * screen.z;
  const float halfW = halfH * aspect();
  return t->position() + t->forward() * screen.z + t->right() * (nx * halfW) + t->up() * (ny * halfH);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Transform* t = transform();
  const Vector3 d = world - t->position();
  const float z = Vector3::Dot(d, t->forward());
  float halfH = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad) * z;
  const float halfW = halfH * aspect();
  // In perspective, a point level with the camera has zero extents and maps to the viewport's
  // centre instead of dividing by zero.
  const float nx = halfW != 0 ? Vector3::Dot(d, t->right()) / halfW : 0;
  const float ny = halfH != 0 ? Vector3::Dot(d, t->up()) / halfH : 0;
  const Rect p = pixelRect();
  return {p.x + (nx + 1) * 0.5f * p.width, p.y + (ny + 1) * 0.5f * p.height, z};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  const Transform* t = transform();
  if (orthographic) {
    Vector3 o = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    return {o, t->forward()};
  }
  // Only the direction is used, so any positive depth would serve as well as 1.
  const Vector3 far = ScreenToWorldPoint({screen.x, screen.y, 1});
  Vector3 dir = (far - t->position()).normalized();
  return {t->position(), dir};
}

Camera* Camera::main() {
  for (Camera* c : Enabled())
    if (c->sceneObject() && c->sceneObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return Enabled(); }

WillRenderObjectListener::WillRenderObjectListener() { WillRender().push_back(this); }
WillRenderObjectListener::~WillRenderObjectListener() {
  auto& v = WillRender();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Camera* Camera::current() { return rendering; }

Matrix4x4 Camera::worldToCameraMatrix() const {
  if (has_view_) return view_;
  // The flip is applied last, after the transform's own space where forward is +z: a point at
  // local z 5 ends at -5.
  return Matrix4x4::Scale(Vector3(1, 1, -1)) * transform()->worldToLocalMatrix();
}

Matrix4x4 Camera::projectionMatrix() const {
  if (has_projection_) return projection_;
  if (orthographic) {
    const float h = orthographicSize, w = h * aspect();
    return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::CalculateObliqueMatrix(Vector4 plane) const {
  Matrix4x4 p = projectionMatrix();
  auto sgn = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
  const Vector4 q = p.inverse() * Vector4(sgn(plane.x), sgn(plane.y), 1, 1);
  const float dot = plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w * q.w;
  // A plane through the camera leaves nothing to clip against: the projection stays.
  if (dot == 0) return p;
  // q is a far corner of the view, chosen by the signs of the plane's x and y, with a clip w of 1.
  // This scale makes the new row 2 plus row 3 equal c, which is zero on the plane, so the plane
  // becomes the near one. At q the new row gives 2 - 1 = 1, which keeps that corner on the far
  // plane.
  const float k = 2 / dot;
  const float c[4] = {plane.x * k, plane.y * k, plane.z * k, plane.w * k};
  for (int i = 0; i < 4; ++i) p.m[2][i] = c[i] - p.m[3][i];
  return p;
}

// Adding a buffer twice lists it twice, and one removal takes out both. The stage indexes an array
// of two lists, so its value must be 0 or 1.
void Camera::AddCommandBuffer(CameraEvent stage, CommandBuffer* buffer) {
  if (buffer) buffers_[static_cast<int>(stage)].push_back(buffer);
}

void Camera::RemoveCommandBuffer(CameraEvent stage, CommandBuffer* buffer) {
  auto& v = buffers_[static_cast<int>(stage)];
  v.erase(std::remove(v.begin(), v.end(), buffer), v.end());
}

const std::vector<CommandBuffer*>& Camera::GetCommandBuffers(CameraEvent stage) const {
  return buffers_[static_cast<int>(stage)];
}

void Camera::Render() {
  ++render_count_;
  if (!sceneObject()) return;
  // Tells when a listener has destroyed this camera, after which no member may be touched.
  Ref<Camera> self(this);
  // A listener may render another camera inside this one, so the previous pointer is put back
  // afterwards, not null.
  Camera* outer = rendering;
  rendering = this;
  // By index: a listener may make others (a reflection camera) while being told.
  auto& listeners = WillRender();
  for (size_t i = 0; i < listeners.size() && self; ++i) {
    auto* c = dynamic_cast<Component*>(listeners[i]);
    if (!c || c->IsDestroyed() || !c->sceneObject() || !c->sceneObject()->activeInHierarchy()) continue;
    if (!(cullingMask & (1 << (c->sceneObject()->layer() & 31)))) continue;
    auto* r = c->sceneObject()->GetComponent<Renderer>();
    if (!r || !r->enabled) continue;
    WillRenderObjectListener* l = listeners[i];
    Runtime::Guard("OnWillRenderObject", c, [l] { l->OnWillRenderObject(); });
  }
  rendering = outer;
  if (!self) return;
  for (Component* c : sceneObject()->GetAllComponents()) {
    auto* l = dynamic_cast<PostRenderListener*>(c);
    if (!l || !c->isActiveAndEnabled()) continue;
    Runtime::Guard("OnPostRender", c, [l] { l->OnPostRender(); });
    if (!self) return;
  }
}

void Camera::OnEnable() {
  Enabled().push_back(this);
  Ref<Camera> self(this);
  // The hook captures a Ref, not this, so a call after the camera is gone does nothing.
  hook_ = Runtime::Get().AddHook(FramePhase::Render, [self] {
    if (Camera* c = self.get()) c->Render();
  });
}

void Camera::OnDisable() {
  auto& v = Enabled();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (hook_ >= 0)
    if (Runtime* r = Runtime::Current()) r->RemoveHook(hook_);
  // Marks that no hook is held, so a second call does not remove the same id again.
  hook_ = -1;
}

void Camera::OnDestroy() {
  // If OnDisable has already taken the camera off the list, this erases nothing.
  auto& v = Enabled();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace engine
