/*
 * Keeps one baked mesh alive for as long as something draws it. InitMeshSharing adds an empty mesh
 * to the cache and holds a lease on it, InitInstance gives a fish the mesh, the material and a
 * lease of its own, and Update refills that same mesh from the skinned renderer. So
 * InitMeshSharing has to run before InitInstance, and a new pose reaches the bound fish without
 * touching them. Copying a lease raises the user count, and resetting or destroying it lowers the
 * count.
 */
#include "fish/field/skin_bake.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/preference_store.h"
#include "fish/field/fish_attr.h"

namespace fish {

// ---------------------------------------------------------------- cache

SkinBakeCache::Lease::Lease(const Lease& o) : cache_(o.cache_), id_(o.id_) {
  if (cache_) cache_->Acquire(id_);
}

SkinBakeCache::Lease& SkinBakeCache::Lease::operator=(const Lease& o) {
  if (this != &o) {
    // The copy takes its use before the move drops the old one, so assigning between two leases of
    // the same mesh cannot bring its count to 0 in between.
    Lease copy(o);
    *this = std::move(copy);
  }
  return *this;
}

SkinBakeCache::Lease::Lease(Lease&& o) noexcept : cache_(std::move(o.cache_)), id_(o.id_) { o.id_ = 0; }

SkinBakeCache::Lease& SkinBakeCache::Lease::operator=(Lease&& o) noexcept {
  if (this != &o) {
    Reset();
    cache_ = std::move(o.cache_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void SkinBakeCache::Lease::Reset() {
  // The pointer moves to a local first, which keeps the cache alive through Release even when this
  // lease was its last owner.
  if (auto c = std::move(cache_)) c->Release(id_);
  id_ = 0;
}

engine::Mesh* SkinBakeCache::Lease::mesh() const {
  if (!cache_) return nullptr;
  auto it = cache_->entries_.find(id_);
  return it == cache_->entries_.end() ? nullptr : it->second.mesh.get();
}

SkinBakeCache::Lease SkinBakeCache::Add(std::string name) {
  // Ids start at 1 and are not reused, so 0 can stand for an empty lease.
  const uint64_t id = next_++;
  Entry& e = entries_[id];
  e.mesh = std::make_unique<engine::Mesh>();
  e.mesh->set_name(std::move(name));
  e.users = 1;
  return Lease(shared_from_this(), id);
}

int SkinBakeCache::users(uint64_t id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? 0 : it->second.users;
}

void SkinBakeCache::Acquire(uint64_t id) {
  auto it = entries_.find(id);
  if (it != entries_.end()) ++it->second.users;
}

void SkinBakeCache::Release(uint64_t id) {
  auto it = entries_.find(id);
  // Erasing the entry destroys the mesh, so raw pointers from mesh() are valid only while a lease
  // is held.
  if (it != entries_.end() && --it->second.users <= 0) entries_.erase(it);
}

std::unique_ptr<engine::Component> BakedMeshUse::Clone() const {
  auto c = std::make_unique<BakedMeshUse>();
  c->lease = lease;
  return c;
}

// ---------------------------------------------------------------- master

void ByMeshSharing::InitMeshSharing() {
  if (engine::SkinnedMeshRenderer* r = skinnedMeshRenderer.get()) {
    switcher = r->sceneObject()->GetComponent<engine::LODGroup>();
    if (engine::LODGroup* lod = switcher.get())
      lod->ForceLOD(engine::PreferenceStore::Global().GetString("BestQuality") == "On" ? 0 : 1);
    matForArray = r->material();
  }
  if (!cache_) cache_ = SkinBakeCache::Create();
  // Running the set-up again drops the master's use of the earlier mesh. Fish bound to that one
  // keep it, but Update no longer bakes into it until they go through InitInstance again.
  lease_ = cache_->Add(skinnedMeshRenderer ? skinnedMeshRenderer->sceneObject()->name() : std::string());
  meshForArray = lease_.mesh();
}

void ByMeshSharing::InitInstance(FishAttr* obj) {
  if (!obj) throw std::invalid_argument("ByMeshSharing.InitInstance: no fish");
  engine::Transform* t = obj->transform()->Find("Fish/mesh");
  if (!t) throw std::invalid_argument("ByMeshSharing.InitInstance: the fish " + obj->sceneObject()->name() +
                                      " has no \"Fish/mesh\"");
  engine::SceneObject* o = t->sceneObject();
  auto* filter = o->GetComponent<engine::MeshFilter>();
  if (!filter) filter = o->AddComponent<engine::MeshFilter>();
  filter->sharedMesh = meshForArray;
  engine::Renderer* renderer = o->GetComponent<engine::Renderer>();
  if (!renderer) {
    renderer = o->AddComponent<engine::MeshRenderer>();
    renderer->receiveShadows = false;
    renderer->castShadows = false;
  }
  renderer->sharedMaterial = matForArray;
  auto* use = o->GetComponent<BakedMeshUse>();
  if (!use) use = o->AddComponent<BakedMeshUse>();
  // The filter already points at the new mesh when this assignment releases the lease of an
  // earlier binding.
  use->lease = lease_;
  obj->IsMeshBake = true;
}

void ByMeshSharing::SetLOD(int aLod) {
  if (engine::LODGroup* lod = switcher.get()) lod->ForceLOD(aLod < 1 ? -1 : aLod - 1);
}

void ByMeshSharing::Update() {
  engine::Mesh* mesh = meshForArray.get();
  engine::SkinnedMeshRenderer* r = skinnedMeshRenderer.get();
  if (mesh && r) r->BakeMesh(*mesh);
}

}  // namespace fish
