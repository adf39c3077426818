#pragma once
// The vertices of a graphic as it rebuilds: quads of four vertices (top left, top right, bottom
// right, bottom left) and their triangles, or a triangle stream of six vertices per quad in the
// order top left, top right, bottom right, bottom right, bottom left, top left.

#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine::ui {

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;
};

class VertexHelper {
 public:
  int currentVertCount() const { return static_cast<int>(verts_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void Clear() {
    verts_.clear();
    indices_.clear();
  }
  void AddVert(const UIVertex& v) { verts_.push_back(v); }
  void AddTriangle(int a, int b, int c);
  // Four vertices in the quad order; two triangles.
  void AddUIVertexQuad(const UIVertex quad[4]);
  // Throws std::out_of_range for an index outside the vertices.
  void PopulateUIVertex(UIVertex& v, int i) const;
  void SetUIVertex(const UIVertex& v, int i);
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  // Replaces the vertices by the stream, three per triangle.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
  const std::vector<UIVertex>& vertices() const { return verts_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> verts_;
  std::vector<int> indices_;
};

}  // namespace engine::ui
