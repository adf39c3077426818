#pragma once
// Components that drive the materials of their objects: material swaps for the scripts and the
// flip-book of a texture laid out as a grid of frames.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/res/assets.h"

namespace presentation {

class ChangeMaterials : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::res::Material>> Materials;
  // Copies the properties (not the shader) of Materials[MaterialType] into the renderer's own
  // material; an index outside the list changes nothing.
  void SetMaterial(int MaterialType);
};

class AnimateTiledTextureOnTrail : public engine::Behaviour {
 public:
  using VoidEvent = std::function<void()>;
  int _columns = 2, _rows = 2;
  engine::Vector2 _scale{1, 1}, _offset, _buffer;
  float _framesPerSecond = 10;
  bool _playOnce = false, _disableUponCompletion = false, _enableEvents = false, _playOnEnable = false,
       _newMaterialInstance = false;
  int _index = 0;
  engine::Vector2 _textureSize;
  bool _hasMaterialInstance = false, _isPlaying = false;

  void Play();
  void ChangeMaterial(engine::res::Material* newMaterial, bool newInstance);
  // Returns an id for UnRegisterCallback (callbacks have no identity of their own here).
  int RegisterCallback(VoidEvent callback);
  void UnRegisterCallback(int id);
  // The "_MainTex" offset of frame i.
  engine::Vector2 FrameOffset(int i) const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  engine::res::Material* Shared();
  void CalcTextureSize();
  void ApplyOffset();
  std::unique_ptr<engine::res::Material> _materialInstance;
  std::vector<std::pair<int, VoidEvent>> callbacks_;
  bool events_made_ = false;
  int next_id_ = 0;
};

}  // namespace presentation
