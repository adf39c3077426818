/*
 * Renders a mirrored view of the main camera and blurs screen images through command buffers
 * attached to cameras. Both components work from the will-render callback, build what they need on
 * first use and then keep it. The mirror renders its own camera into a texture, then binds that
 * texture, or a blurred copy, to the shared material. CameraBuffers owns the buffers while the
 * cameras are given bare pointers, so a buffer has to be detached before it is freed.
 */
#include "presentation/effects/camera_components.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "engine/math/mathf.h"
#include "engine/render/lighting.h"
#include "engine/render/material_props.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "presentation/effects/camera_effects.h"

namespace presentation {

using engine::Camera;
using engine::CameraEvent;
using engine::Vector3;
using engine::Vector4;

// The key alone is not enough: a new camera may get the address of a dead one, so the entry's own
// camera must still be alive.
engine::CommandBuffer* CameraBuffers::Find(const Camera* c) const {
  for (const Entry& e : entries)
    if (e.key == c && e.camera) return e.buffer.get();
  return nullptr;
}

void CameraBuffers::Clear(CameraEvent stage) {
  for (Entry& e : entries)
    if (e.camera) e.camera->RemoveCommandBuffer(stage, e.buffer.get());
  // Frees the buffers, so it has to come after the loop that detaches them.
  entries.clear();
}

void CameraBuffers::Remove(Camera* c, CameraEvent stage) {
  // The predicate also detaches the buffer, because erasing the entry destroys it.
  std::erase_if(entries, [&](Entry& e) {
    if (e.key != c) return false;
    if (e.camera) e.camera->RemoveCommandBuffer(stage, e.buffer.get());
    return true;
  });
}

// Takes ownership of the buffer. It does not look for an entry the camera already has, so callers
// check with Find first. The returned pointer stays good while the entry exists, even when the
// vector grows, since only the owning pointers move.
engine::CommandBuffer* CameraBuffers::Add(Camera* c, std::unique_ptr<engine::CommandBuffer> b, CameraEvent stage) {
  // A camera that died leaves an entry behind; it is dropped here so its key cannot be reused.
  std::erase_if(entries, [](const Entry& e) { return !e.camera; });
  engine::CommandBuffer* raw = b.get();
  entries.push_back({engine::Ref<Camera>(c), c, std::move(b)});
  c->AddCommandBuffer(stage, raw);
  return raw;
}

namespace {

// Texture sizes at the screen divided by `downsample`, halves to even; a down-sample of 0 or
// less would make no texture at all, so it counts as 1.
int Scaled(int size, float downsample) {
  // Written as a negated test so that NaN counts as 1 too.
  if (!(downsample > 0)) downsample = 1;
  return std::max(1, engine::Mathf::RoundToInt(static_cast<float>(size) / downsample));
}

// Gives the plane as normal and distance in camera space, where a point on it yields 0. A point at
// (0, 0, -5) with normal (0, 0, 1) and sign 1 gives (0, 0, 1, 5); a sign of -1 makes the plane
// face the other way.
Vector4 CameraSpacePlane(const Camera& cam, Vector3 pos, Vector3 normal, float sideSign) {
  const engine::Matrix4x4 m = cam.worldToCameraMatrix();
  const Vector3 cpos = m.MultiplyPoint(pos);
  const Vector3 cnormal = m.MultiplyVector(normal).normalized() * sideSign;
  return {cnormal.x, cnormal.y, cnormal.z, -Vector3::Dot(cpos, cnormal)};
}

// Holds the flag up for a scope and lowers it on every way out, including the early returns of the
// render callback.
struct Flag {
  bool& f;
  explicit Flag(bool& flag) : f(flag) { f = true; }
  ~Flag() { f = false; }
};

}  // namespace

// Records the starting values so that the first Update does not take them for a change.
void PlanarReflection::Awake() {
  _oldBlurOn = _blurOn;
  _oldBlurSize = _blurSize;
  _oldBlurIterations = _blurIterations;
  _oldDownsample = _downsample;
}

void PlanarReflection::Start() {
  if (auto* r = sceneObject()->GetComponent<engine::Renderer>()) _sharedMaterial = r->sharedMaterial;
  const engine::Shader* s = engine::Shader::Find("Hidden/KawaseBlur");
  _blurShader = s ? s->name : std::string();
  if (!s) engine::Log::Error("缺少Hidden/KawaseBlur Shader");
}

void PlanarReflection::Update() {
  if (_blurParamChanged) {
    _oldBlurOn = _blurOn;
    _oldBlurSize = _blurSize;
    _oldBlurIterations = _blurIterations;
    _oldDownsample = _downsample;
  } else if (_blurOn != _oldBlurOn || _blurSize != _oldBlurSize || _blurIterations != _oldBlurIterations ||
             _downsample != _oldDownsample) {
    _blurParamChanged = true;
  }
}

void PlanarReflection::OnDestroy() {
  // The cameras must not keep running buffers this component owned.
  _cameras.Clear(CameraEvent::BeforeForwardOpaque);
  if (_reflectionCamera) engine::Object::Destroy(_reflectionCamera->sceneObject());
}

// Made on first call and kept; null as long as no shader name was found in Start.
engine::res::Material* PlanarReflection::BlurMaterial() {
  if (!_blurMaterial && !_blurShader.empty()) {
    _blurMaterial = std::make_unique<engine::res::Material>();
    _blurMaterial->shader = _blurShader;
    _blurMaterial->set_name(_blurShader);
  }
  return _blurMaterial.get();
}

void PlanarReflection::PrepareCamera(Camera* c) const {
  c->backgroundColor = engine::Color(0, 0, 0, 0);
  c->clearFlags = _reflectSkybox ? engine::CameraClearFlags::Skybox : engine::CameraClearFlags::SolidColor;
  c->renderingPath = engine::RenderingPath::Forward;
  c->cullingMask = _reflectionMask;
  c->allowMSAA = false;
  // Disabled so that it draws only when RenderReflection calls Render, not as part of the normal
  // frame.
  c->set_enabled(false);
}

// The screen size and down-sample are read only when the texture is made: a 1920 wide screen with
// 2 gives 960. The name matters, as the material is bound by it.
std::unique_ptr<engine::RenderTexture> PlanarReflection::MakeTexture(Camera* main, const std::string& name) const {
  const engine::Screen& screen = engine::Runtime::Get().screen();
  auto t = std::make_unique<engine::RenderTexture>(
      Scaled(screen.width(), _downsample), Scaled(screen.height(), _downsample), 24,
      main->allowHDR ? engine::RenderTextureFormat::DefaultHDR : engine::RenderTextureFormat::Default);
  t->set_name(name);
  return t;
}

Camera* PlanarReflection::MakeReflectionCamera(Camera* main) {
  auto* o = engine::SceneObject::Create(sceneObject()->name() + "Reflection" + main->sceneObject()->name());
  auto* c = o->AddComponent<Camera>();
  PrepareCamera(c);
  if (!c->targetTexture) {
    reflection_texture_ = MakeTexture(main, o->name());
    c->targetTexture = engine::Ref<engine::RenderTexture>(reflection_texture_.get());
  }
  _reflectionCamera = engine::Ref<Camera>(c);
  return c;
}

void PlanarReflection::OnWillRenderObject() {
  Camera* cam = Camera::current();
  // The flag is shared by all mirrors. Rendering the reflection can bring this callback up again
  // for any mirror in view, and without the flag two facing mirrors would recurse.
  if (!cam || !cam->sceneObject() || !cam->sceneObject()->CompareTag("MainCamera") || _insideRendering) return;
  Flag inside(_insideRendering);
  if (!_reflectionCamera) MakeReflectionCamera(cam);
  RenderReflection(cam);
  if (!_reflectionCamera || !_sharedMaterial) return;
  engine::res::Material& m = *_sharedMaterial;
  if (!_blurOn) {
    if (engine::RenderTexture* t = _reflectionCamera->targetTexture.get())
      engine::render::SetTexture(m, _reflectionTex, t->name());
    return;
  }
  if (!_bluredReflectionTexture) {
    blurred_texture_ = MakeTexture(cam, sceneObject()->name() + "BluredReflection");
    _bluredReflectionTexture = engine::Ref<engine::RenderTexture>(blurred_texture_.get());
  }
  Blur(cam, _reflectionCamera->targetTexture.get());
  engine::render::SetTexture(m, _reflectionTex, _bluredReflectionTexture->name());
}

void PlanarReflection::RenderReflection(Camera* c) {
  Camera* r = _reflectionCamera.get();
  if (!r) {
    engine::Log::Error("反射Camera无效");
    return;
  }
  if (!_sharedMaterial || !engine::render::HasProperty(*_sharedMaterial, _reflectionTex)) {
    engine::Log::Error("Shader中缺少_ReflectionTex属性");
    return;
  }
  // Repeated before each render so that changes to the mask or skybox setting take effect.
  PrepareCamera(r);
  if (_reflectSkybox)
    if (auto* sky = c->sceneObject()->GetComponent<engine::render::Skybox>())
      r->sceneObject()->GetOrAddComponent<engine::render::Skybox>()->material = sky->material;
  const bool culling = engine::render::RenderState::invertCulling;
  // Mirroring reverses the winding of triangles, so front faces would be culled without this. The
  // earlier value is put back after the render.
  engine::render::RenderState::invertCulling = !culling;
  engine::Transform* ct = c->transform();
  engine::Transform* rt = r->transform();
  const Vector3 e = ct->eulerAngles();
  rt->set_eulerAngles(Vector3(-e.x, e.y, e.z));
  rt->set_position(ct->position());

  const Vector3 n = transform()->up();
  const Vector3 p = transform()->position();
  // The plane is shifted along its normal by the offset: a mirror facing up at height 2 with
  // offset 0.07 gives d = -2.07, and a camera at height 5 is reflected to -0.86.
  const float d = -Vector3::Dot(n, p) - _clipPlaneOffset;
  const engine::Matrix4x4 M = CalculateReflectionMatrix(Vector4(n.x, n.y, n.z, d));
  _oldpos = ct->position();
  const Vector3 newpos = M.MultiplyPoint(_oldpos);
  // World points are mirrored first and then seen by the main camera. This must precede the clip
  // plane, which is computed from the matrix set here.
  r->set_worldToCameraMatrix(c->worldToCameraMatrix() * M);
  const Vector4 clip = CameraSpacePlane(*r, p + n * _clipPlaneOffset, n, 1);
  // Puts the near plane on the mirror, so that things behind it do not show in the reflection.
  r->set_projectionMatrix(c->CalculateObliqueMatrix(clip));
  rt->set_position(newpos);
  rt->set_eulerAngles(Vector3(-e.x, e.y, e.z));
  r->Render();
  engine::render::RenderState::invertCulling = culling;
}

void PlanarReflection::Blur(Camera* c, engine::RenderTexture* source) {
  if (!source) return;
  // Removing the entry makes the lookup below miss, so a new buffer is built from the present
  // settings; an entry that is left alone keeps its buffer.
  if (_blurParamChanged) _cameras.Remove(c, CameraEvent::BeforeForwardOpaque);
  if (_cameras.Find(c)) return;
  BlurMaterial();
  // The builder throws on a down-sample of 0 or less, hence the fallback to 1. It divides the
  // source again: a 960 wide texture with 2 is blurred at 480.
  _cameras.Add(c, BuildReflectionBlur(source->width, source->height, _downsample > 0 ? _downsample : 1,
                                      _blurIterations, _blurSize),
               CameraEvent::BeforeForwardOpaque);
}

// Run on enable, disable and destroy, so the next render callback starts with no buffers and
// builds them afresh.
void CommandBufferBlurRefraction::Cleanup() {
  cameras_.Clear(CameraEvent::AfterSkybox);
  material_.reset();
}

void CommandBufferBlurRefraction::OnWillRenderObject() {
  if (!sceneObject()->activeInHierarchy() || !enabled()) {
    Cleanup();
    return;
  }
  Camera* cam = Camera::current();
  // One buffer per camera is enough, as it stays attached. Its sizes are those of the first render
  // and are taken anew only after a Cleanup.
  if (!cam || cameras_.Find(cam)) return;
  if (!material_) {
    material_ = std::make_unique<engine::res::Material>();
    material_->shader = m_BlurShader;
    material_->set_name(m_BlurShader);
  }
  const engine::Screen& screen = engine::Runtime::Get().screen();
  const engine::Rect px = cam->pixelRect();
  // The screen size is held to at least 1 because the builder throws on less.
  cameras_.Add(cam,
               BuildGrabBlur(static_cast<int>(px.width), static_cast<int>(px.height), std::max(1, screen.width()),
                             std::max(1, screen.height())),
               CameraEvent::AfterSkybox);
}

}  // namespace presentation
