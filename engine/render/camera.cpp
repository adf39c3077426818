#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/render_texture.h"

namespace engine {

namespace {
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

void Camera::Render() {
  ++render_count_;
  if (!sceneObject()) return;
  Ref<Camera> self(this);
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
  hook_ = Runtime::Get().AddHook(FramePhase::Render, [self] {
    if (Camera* c = self.get()) c->Render();
  });
}

void Camera::OnDisable() {
  auto& v = Enabled();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (hook_ >= 0)
    if (Runtime* r = Runtime::Current()) r->RemoveHook(hook_);
  hook_ = -1;
}

void Camera::OnDestroy() {
  auto& v = Enabled();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace engine
