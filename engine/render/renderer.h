#pragma once
// Renderers as data: an enabled flag, a sorting order and materials. The own material instance
// is a copy of the shared one, made on first access and kept.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/res/assets.h"

namespace engine {

class Renderer : public Component {
 public:
  bool enabled = true;
  int sortingOrder = 0;
  int sortingLayerID = 0;
  bool receiveShadows = true;
  bool castShadows = true;
  Ref<res::Material> sharedMaterial;
  res::Material* material();
  // Baked lighting: the index into the scene's lightmaps (-1: none) and the part it uses.
  int lightmapIndex = -1;
  Vector4 lightmapScaleOffset{1, 1, 0, 0};

 private:
  std::unique_ptr<res::Material> own_;
};

class Mesh;
// Size of the world-space box around what the renderer shows: the box of its mesh (a skinned
// renderer's own, a mesh renderer's from the mesh filter beside it) through the object's
// transform. Zero without a mesh.
Vector3 WorldBoundsSize(const Renderer& r);

class MeshRenderer : public Renderer {
 public:
  std::unique_ptr<Component> Clone() const override;
};
class Mesh;
// Headless skinning has no bones: the current pose is the renderer's mesh itself.
class SkinnedMeshRenderer : public Renderer {
 public:
  Ref<Mesh> sharedMesh;
  // Writes the current pose into `into` (cleared first); reuses its storage, so a mesh baked
  // every frame allocates only when the pose grows.
  void BakeMesh(Mesh& into) const;
  std::unique_ptr<Component> Clone() const override;
};

// Chooses a level of detail by itself until one is forced; -1 releases the forced level.
class LODGroup : public Component {
 public:
  int lodCount = 2;
  void ForceLOD(int index) { forced_ = index < 0 ? -1 : index; }
  int forcedLOD() const { return forced_; }
  std::unique_ptr<Component> Clone() const override;

 private:
  int forced_ = -1;
};

namespace render {
// Global state of the drawing: triangles' front faces flipped (for mirrored views).
struct RenderState {
  static inline bool invertCulling = false;
};
}  // namespace render

// A small mesh: vertex positions, triangle indices and texture coordinates.
class Mesh final : public Object {
 public:
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  std::vector<Vector2> uv;
  void Clear() {
    vertices.clear();
    triangles.clear();
    uv.clear();
  }
  // The axis-aligned box of the vertices: its minimum and size (zero for no vertices).
  Vector3 boundsMin() const;
  Vector3 boundsSize() const;
};

// Holds the mesh of an object; `mesh()` gives the object its own copy on first access.
class MeshFilter : public Component {
 public:
  Ref<Mesh> sharedMesh;
  Mesh* mesh();
  std::unique_ptr<Component> Clone() const override;

 private:
  std::unique_ptr<Mesh> own_;
};

}  // namespace engine
