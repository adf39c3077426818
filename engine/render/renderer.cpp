/*
 * Gives renderers and mesh filters their own copies of shared assets on first access, clones the
 * components and measures mesh boxes. Shared assets are held by Ref and stay shared between
 * clones; own copies belong to their component through a unique_ptr.
 */
#include "engine/render/renderer.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine {

res::Material* Renderer::material() {
  // With no shared material an empty one is still made, so the result is never null. The renderer
  // keeps ownership.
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

Vector3 Mesh::boundsMin() const {
  if (vertices.empty()) return {};
  // Starting from a vertex and not from zero keeps the origin out of the box: x values 2 and 5
  // give a minimum of 2.
  Vector3 lo = vertices[0];
  for (const Vector3& v : vertices) lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
  return lo;
}

Vector3 Mesh::boundsSize() const {
  if (vertices.empty()) return {};
  Vector3 lo = vertices[0], hi = vertices[0];
  for (const Vector3& v : vertices) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  return hi - lo;
}

Mesh* MeshFilter::mesh() {
  if (!own_) {
    own_ = std::make_unique<Mesh>();
    if (Mesh* shared = sharedMesh.get()) {
      own_->vertices = shared->vertices;
      own_->triangles = shared->triangles;
      own_->uv = shared->uv;
      own_->set_name(shared->name() + " Instance");
    }
  }
  return own_.get();
}

namespace {
// Returns the concrete type, so a caller can still fill in fields of its own before the result
// becomes a Component.
template <class R>
std::unique_ptr<R> CloneRenderer(const R& from) {
  auto c = std::make_unique<R>();
  c->enabled = from.enabled;
  c->sortingOrder = from.sortingOrder;
  c->sortingLayerID = from.sortingLayerID;
  c->receiveShadows = from.receiveShadows;
  c->castShadows = from.castShadows;
  c->sharedMaterial = from.sharedMaterial;
  return c;
}
}  // namespace

std::unique_ptr<Component> MeshRenderer::Clone() const { return CloneRenderer(*this); }
std::unique_ptr<Component> SkinnedMeshRenderer::Clone() const {
  auto c = CloneRenderer(*this);
  c->sharedMesh = sharedMesh;
  return c;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& into) const {
  // `into` must not be the renderer's own shared mesh, or the source would be emptied before it is
  // copied.
  into.Clear();
  if (const Mesh* m = sharedMesh.get()) {
    into.vertices.assign(m->vertices.begin(), m->vertices.end());
    into.triangles.assign(m->triangles.begin(), m->triangles.end());
    into.uv.assign(m->uv.begin(), m->uv.end());
  }
}

std::unique_ptr<Component> LODGroup::Clone() const {
  auto c = std::make_unique<LODGroup>();
  c->lodCount = lodCount;
  c->forced_ = forced_;
  return c;
}

// A copy draws the same shared mesh; an own copy of the mesh is copied again.
std::unique_ptr<Component> MeshFilter::Clone() const {
  auto c = std::make_unique<MeshFilter>();
  c->sharedMesh = sharedMesh;
  if (own_) {
    c->own_ = std::make_unique<Mesh>();
    c->own_->vertices = own_->vertices;
    c->own_->triangles = own_->triangles;
    c->own_->uv = own_->uv;
    c->own_->set_name(own_->name());
  }
  return c;
}

Vector3 WorldBoundsSize(const Renderer& r) {
  const Mesh* mesh = nullptr;
  if (auto* s = dynamic_cast<const SkinnedMeshRenderer*>(&r)) mesh = s->sharedMesh.get();
  else if (auto* f = r.GetComponent<MeshFilter>()) mesh = f->sharedMesh.get();
  if (!mesh || mesh->vertices.empty()) return {0, 0, 0};
  const Vector3 lo = mesh->boundsMin(), size = mesh->boundsSize();
  Vector3 mn, mx;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: i = 5 is binary 101, so it takes the far x, the near y and
    // the far z.
    const Vector3 corner{lo.x + (i & 1 ? size.x : 0), lo.y + (i & 2 ? size.y : 0), lo.z + (i & 4 ? size.z : 0)};
    // A rotation can push any corner outermost, so all eight are transformed: a 1 by 1 box turned
    // 45 degrees about z is about 1.41 wide.
    const Vector3 w = r.transform()->TransformPoint(corner);
    // The first corner seeds both ends, so the starting values never count as points.
    if (i == 0) mn = mx = w;
    mn = {std::min(mn.x, w.x), std::min(mn.y, w.y), std::min(mn.z, w.z)};
    mx = {std::max(mx.x, w.x), std::max(mx.y, w.y), std::max(mx.z, w.z)};
  }
  return mx - mn;
}

}  // namespace engine
