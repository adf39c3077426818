/*
 * Swaps material properties on request and plays a flip-book by moving the texture offset over a
 * grid of frames. The flip-book sets the material up in Awake, sizes a frame, and then a named
 * routine writes one offset per step and waits for the frame time. It writes to the renderer's
 * shared material, which is a private copy only if one was asked for. Play may be called again at
 * any time, as it stops the running routine first.
 */
#include "presentation/effects/material_effects.h"

#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/math/vector4.h"
#include "engine/render/material_props.h"
#include "engine/render/renderer.h"

namespace presentation {

using engine::Vector2;

// A null entry, a missing renderer or a source without properties also leaves the target as it is.
// Otherwise the whole property block is replaced, not merged.
void ChangeMaterials::SetMaterial(int MaterialType) {
  if (MaterialType < 0 || MaterialType >= static_cast<int>(Materials.size())) return;
  engine::res::Material* from = Materials[static_cast<size_t>(MaterialType)].get();
  auto* r = sceneObject()->GetComponent<engine::MeshRenderer>();
  if (!from || !r) return;
  engine::res::Material* to = r->material();
  auto props = from->data.find("properties");
  if (props != from->data.end()) to->data["properties"] = *props;
}

engine::res::Material* AnimateTiledTextureOnTrail::Shared() {
  auto* r = sceneObject()->GetComponent<engine::Renderer>();
  return r ? r->sharedMaterial.get() : nullptr;
}

void AnimateTiledTextureOnTrail::Awake() {
  events_made_ = _enableEvents;
  auto* r = sceneObject()->GetComponent<engine::Renderer>();
  // Passing the present material through ChangeMaterial lets _newMaterialInstance decide whether
  // it is replaced by a private copy.
  ChangeMaterial(r ? r->sharedMaterial.get() : nullptr, _newMaterialInstance);
}

void AnimateTiledTextureOnTrail::ChangeMaterial(engine::res::Material* newMaterial, bool newInstance) {
  auto* r = sceneObject()->GetComponent<engine::Renderer>();
  if (!r) return;
  if (newInstance && newMaterial) {
    // The copy is finished before the old one is released below, which lets newMaterial be the
    // current private copy itself.
    auto copy = std::make_unique<engine::res::Material>();
    copy->shader = newMaterial->shader;
    copy->data = newMaterial->data;
    copy->set_name(newMaterial->name());
    _materialInstance = std::move(copy);  // the previous private copy goes with it
    _hasMaterialInstance = true;
    r->sharedMaterial = engine::Ref<engine::res::Material>(_materialInstance.get());
  } else {
    r->sharedMaterial = engine::Ref<engine::res::Material>(newMaterial);
  }
  // Shows the new material at frame scale with offset 0 until the next step of the routine writes
  // a frame offset.
  CalcTextureSize();
  if (engine::res::Material* m = Shared())
    engine::render::SetVector(*m, "_MainTex_ST", {_textureSize.x, _textureSize.y, 0, 0});
}

// Frame size in texture units, less the buffer: 2 columns, scale 1 and a buffer of 0.1 give 0.4.
void AnimateTiledTextureOnTrail::CalcTextureSize() {
  // A grid or scale of 0 gives a frame size of 0 on that axis rather than an infinity.
  const float w = _columns > 0 && _scale.x != 0 ? 1.0f / static_cast<float>(_columns) / _scale.x : 0;
  const float h = _rows > 0 && _scale.y != 0 ? 1.0f / static_cast<float>(_rows) / _scale.y : 0;
  _textureSize = Vector2(w - _buffer.x, h - _buffer.y);
}

void AnimateTiledTextureOnTrail::OnEnable() {
  CalcTextureSize();
  if (_playOnEnable) Play();
}

void AnimateTiledTextureOnTrail::OnDestroy() {
  if (_hasMaterialInstance) {
    // The renderer lets go of the private copy before it is freed.
    if (auto* r = sceneObject()->GetComponent<engine::Renderer>()) r->sharedMaterial = {};
    _materialInstance.reset();
    _hasMaterialInstance = false;
  }
}

// On a 2 x 2 grid with no buffer, frames 0 to 3 give (0, 0), (0.5, 0), (0, 0.5) and (0.5, 0.5).
Vector2 AnimateTiledTextureOnTrail::FrameOffset(int i) const {
  if (_columns <= 0 || _rows <= 0) return _offset;
  const int c = _columns, r = _rows, q = i / c;
  float x = static_cast<float>(i) / static_cast<float>(c) - static_cast<float>(q);
  float y = 1 - static_cast<float>(q) / static_cast<float>(r);
  // The first row would come out at 1, a full texture height, and is brought back to 0.
  if (y == 1) y = 0;
  // Centres a frame made smaller by the buffer in its cell: a size of 0.4 in a cell of 0.5 shifts
  // by 0.05.
  x += (1.0f / static_cast<float>(c) - _textureSize.x) * 0.5f;
  y += (1.0f / static_cast<float>(r) - _textureSize.y) * 0.5f;
  return Vector2(x + _offset.x, y + _offset.y);
}

void AnimateTiledTextureOnTrail::ApplyOffset() {
  engine::res::Material* m = Shared();
  if (!m) return;
  const Vector2 o = FrameOffset(_index);
  engine::render::SetVector(*m, "_MainTex_ST", {_textureSize.x, _textureSize.y, o.x, o.y});
}

void AnimateTiledTextureOnTrail::Play() {
  if (_isPlaying) {
    StopRoutine("updateTiling");
    _isPlaying = false;
  }
  if (auto* r = sceneObject()->GetComponent<engine::Renderer>()) r->enabled = true;
  // Playback starts in the second row and reaches the first row last. On a 2 x 2 grid a single
  // play shows 2, 3, 0, 1: the first wrap lowers the limit to _columns, and reaching that ends the
  // run.
  _index = _columns;
  int limit = 0;
  bool begun = false;
  engine::Ref<AnimateTiledTextureOnTrail> self(this);
  StartRoutine(
      [this, self, limit, begun]() mutable -> std::optional<engine::Wait> {
        // Ends the routine once the component is gone; limit and begun live in the closure and
        // carry over between steps.
        if (!self) return std::nullopt;
        if (!begun) {
          begun = true;
          _isPlaying = true;
          limit = _rows * _columns;
        }
        if (_index >= limit) {
          _index = 0;
          if (_playOnce) {
            if (limit == _columns) {
              // Runs over a copy of the list, so a callback may register or remove callbacks
              // meanwhile.
              if (_enableEvents)
                for (auto cbs = callbacks_; auto& [id, cb] : cbs)
                  if (cb) cb();
              if (_disableUponCompletion)
                if (auto* r = sceneObject()->GetComponent<engine::Renderer>()) r->enabled = false;
              _isPlaying = false;
              return std::nullopt;
            }
            limit = _columns;
          }
        }
        ApplyOffset();
        ++_index;
        // A rate of 0 or less holds the frame until the rate turns positive.
        if (!(_framesPerSecond > 0)) {
          // Also wakes when the component is gone, so that the check at the top can end the
          // routine.
          return engine::Wait::Until([self] { return !self || self->_framesPerSecond > 0; });
        }
        return engine::Wait::Seconds(1.0 / _framesPerSecond);
      },
      "updateTiling");
}

// Ids count up from 0 and are not reused after a removal, while -1 means nothing was registered.
int AnimateTiledTextureOnTrail::RegisterCallback(VoidEvent callback) {
  if (!_enableEvents) {
    engine::Log::Warning(
        "AnimateTiledTextureOnTrail: You are attempting to register a callback but the events of this object are not "
        "enabled!");
    return -1;
  }
  callbacks_.emplace_back(next_id_, std::move(callback));
  return next_id_++;
}

void AnimateTiledTextureOnTrail::UnRegisterCallback(int id) {
  if (!_enableEvents) {
    engine::Log::Warning(
        "AnimateTiledTextureOnTrail: You are attempting to un-register a callback but the events of this object are "
        "not enabled!");
    return;
  }
  std::erase_if(callbacks_, [id](const auto& p) { return p.first == id; });
}

}  // namespace presentation
