#pragma once
// Shared skinned-mesh baking of the 3D field. One animated master per fish kind (a child of the
// 3D fish manager with a ByMeshSharing component) bakes its pose into one plain mesh every frame;
// every pooled clone of that kind draws that mesh with the master's material.
//
// The baked meshes live in a cache that counts their users: the master and every clone bound to
// it (copies of a bound clone count too). A mesh is freed when its last user is gone, so a
// clone that outlives its master keeps drawing the last pose instead of a freed mesh.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/behaviour.h"
#include "engine/render/renderer.h"

namespace fish {

class FishAttr;

class SkinBakeCache : public std::enable_shared_from_this<SkinBakeCache> {
 public:
  // A counted use of one baked mesh; releases it when destroyed.
  class Lease {
   public:
    Lease() = default;
    Lease(const Lease& o);
    Lease& operator=(const Lease& o);
    Lease(Lease&& o) noexcept;
    Lease& operator=(Lease&& o) noexcept;
    ~Lease() { Reset(); }
    engine::Mesh* mesh() const;
    uint64_t id() const { return id_; }
    explicit operator bool() const { return cache_ != nullptr; }
    void Reset();

   private:
    friend class SkinBakeCache;
    Lease(std::shared_ptr<SkinBakeCache> cache, uint64_t id) : cache_(std::move(cache)), id_(id) {}
    std::shared_ptr<SkinBakeCache> cache_;
    uint64_t id_ = 0;
  };

  static std::shared_ptr<SkinBakeCache> Create() { return std::shared_ptr<SkinBakeCache>(new SkinBakeCache); }

  // A new empty mesh with one user.
  Lease Add(std::string name);
  // Users of a mesh; 0 once it is freed.
  int users(uint64_t id) const;
  size_t size() const { return entries_.size(); }

 private:
  SkinBakeCache() = default;
  struct Entry {
    std::unique_ptr<engine::Mesh> mesh;
    int users = 0;
  };
  void Acquire(uint64_t id);
  void Release(uint64_t id);
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t next_ = 1;
};

// On a clone's "Fish/mesh": its counted use of the master's baked mesh.
class BakedMeshUse : public engine::Component {
 public:
  SkinBakeCache::Lease lease;
  std::unique_ptr<engine::Component> Clone() const override;
};

class ByMeshSharing : public engine::Behaviour {
 public:
  engine::Ref<engine::SkinnedMeshRenderer> skinnedMeshRenderer;
  engine::Ref<engine::res::Material> matForArray;
  engine::Ref<engine::Mesh> meshForArray;
  engine::Ref<engine::LODGroup> switcher;

  // The cache the baked mesh goes into; the 3D fish manager hands its own before the set-up.
  void UseCache(std::shared_ptr<SkinBakeCache> cache) { cache_ = std::move(cache); }
  // Prepares the master: the level of detail from the preference "BestQuality", the renderer's
  // own material and a new empty mesh.
  void InitMeshSharing();
  // Makes the clone's "Fish/mesh" draw the baked mesh with the master's material.
  void InitInstance(FishAttr* obj);
  // Below 1 releases the fixed level; otherwise fixes level aLod - 1.
  void SetLOD(int aLod);
  uint64_t bakedMeshId() const { return lease_.id(); }

 protected:
  void Update() override;

 private:
  std::shared_ptr<SkinBakeCache> cache_;
  SkinBakeCache::Lease lease_;
};

}  // namespace fish
