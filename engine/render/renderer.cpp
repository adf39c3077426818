#include "engine/render/renderer.h"

namespace engine {

res::Material* Renderer::material() {
  if (!own_) {
    own_ = std::make_unique<res::Material>();
    if (res::Material* shared = sharedMaterial.get()) {
      own_->shader = shared->shader;
      own_->data = shared->data;
      own_->set_name(shared->name() + " (Instance)");
    }
  }
  return own_.get();
}

}  // namespace engine
