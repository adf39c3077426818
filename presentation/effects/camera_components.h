#pragma once
// Camera components of the effects: a planar mirror that renders the main camera's view
// reflected in its plane into its material (optionally blurred by a camera command buffer), and
// a blurred copy of the screen behind an object for its refraction shaders.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/camera.h"
#include "engine/render/command_buffer.h"
#include "engine/render/render_texture.h"
#include "engine/res/assets.h"

namespace presentation {

// The blur command buffers a component has attached, one per camera.
struct CameraBuffers {
  struct Entry {
    engine::Ref<engine::Camera> camera;
    const engine::Camera* key = nullptr;
    std::unique_ptr<engine::CommandBuffer> buffer;
  };
  std::vector<Entry> entries;
  engine::CommandBuffer* Find(const engine::Camera* c) const;
  // Detaches every buffer from its camera (when the camera still exists) and forgets them.
  void Clear(engine::CameraEvent stage);
  void Remove(engine::Camera* c, engine::CameraEvent stage);
  engine::CommandBuffer* Add(engine::Camera* c, std::unique_ptr<engine::CommandBuffer> b, engine::CameraEvent stage);
};

class PlanarReflection : public engine::Behaviour, public engine::WillRenderObjectListener {
 public:
  int _reflectionMask = -1;
  bool _reflectSkybox = false;
  float _clipPlaneOffset = 0.07f;
  static constexpr const char* _reflectionTex = "_ReflectionTex";
  engine::Ref<engine::Camera> _reflectionCamera;
  engine::Vector3 _oldpos;
  engine::Ref<engine::RenderTexture> _bluredReflectionTexture;
  engine::Ref<engine::res::Material> _sharedMaterial;
  bool _blurOn = true;
  float _blurSize = 1;
  int _blurIterations = 2;
  float _downsample = 1;
  bool _oldBlurOn = true;
  float _oldBlurSize = 1;
  int _oldBlurIterations = 2;
  float _oldDownsample = 1;
  std::string _blurShader;  // empty when the shader is missing
  static inline bool _insideRendering = false;
  bool _blurParamChanged = false;

  engine::res::Material* BlurMaterial();
  const CameraBuffers& cameras() const { return _cameras; }

  void OnWillRenderObject() override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Camera* MakeReflectionCamera(engine::Camera* main);
  void PrepareCamera(engine::Camera* c) const;
  std::unique_ptr<engine::RenderTexture> MakeTexture(engine::Camera* main, const std::string& name) const;
  void RenderReflection(engine::Camera* main);
  void Blur(engine::Camera* c, engine::RenderTexture* source);

  std::unique_ptr<engine::res::Material> _blurMaterial;
  std::unique_ptr<engine::RenderTexture> reflection_texture_, blurred_texture_;
  CameraBuffers _cameras;
};

class CommandBufferBlurRefraction : public engine::Behaviour, public engine::WillRenderObjectListener {
 public:
  std::string m_BlurShader;
  const engine::res::Material* m_Material() const { return material_.get(); }
  const CameraBuffers& m_Cameras() const { return cameras_; }

  void OnWillRenderObject() override;

 protected:
  void OnEnable() override { Cleanup(); }
  void OnDisable() override { Cleanup(); }
  void OnDestroy() override { Cleanup(); }

 private:
  void Cleanup();
  std::unique_ptr<engine::res::Material> material_;
  CameraBuffers cameras_;
};

}  // namespace presentation
