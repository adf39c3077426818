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

namespace {
template <class R>
std::unique_ptr<Component> CloneRenderer(const R& from) {
  auto c = std::make_unique<R>();
  c->enabled = from.enabled;
  c->sortingOrder = from.sortingOrder;
  c->sortingLayerID = from.sortingLayerID;
  c->sharedMaterial = from.sharedMaterial;
  return c;
}
}  // namespace

std::unique_ptr<Component> MeshRenderer::Clone() const { return CloneRenderer(*this); }
std::unique_ptr<Component> SkinnedMeshRenderer::Clone() const { return CloneRenderer(*this); }

}  // namespace engine
