/*
 * Collects a mesh as vertices plus triangle indices, and converts it to and from a flat stream of
 * three vertices per triangle.
 */
#include "engine/ui/vertex_helper.h"

#include <stdexcept>
#include <string>

namespace engine::ui {

namespace {
void Check(int i, size_t n) {
  // The sign is tested first, because a negative index would turn huge in the cast.
  if (i < 0 || static_cast<size_t>(i) >= n)
    throw std::out_of_range("vertex index " + std::to_string(i) + " outside 0.." + std::to_string(n));
}
}  // namespace

// The three vertices must exist by the time GetUIVertexStream reads through these indices.
void VertexHelper::AddTriangle(int a, int b, int c) {
  indices_.push_back(a);
  indices_.push_back(b);
  indices_.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
  // Taken before the vertices are added, so the indices are relative to this quad.
  const int start = currentVertCount();
  for (int i = 0; i < 4; ++i) verts_.push_back(quad[i]);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::PopulateUIVertex(UIVertex& v, int i) const {
  Check(i, verts_.size());
  v = verts_[static_cast<size_t>(i)];
}

void VertexHelper::SetUIVertex(const UIVertex& v, int i) {
  Check(i, verts_.size());
  verts_[static_cast<size_t>(i)] = v;
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(indices_.size());
  for (int i : indices_) stream.push_back(verts_[static_cast<size_t>(i)]);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  // Empties the old vertices first, so the stream must not be this helper's own list.
  Clear();
  verts_ = stream;
  indices_.reserve(stream.size());
  // One or two leftover vertices are kept but get no triangle.
  for (size_t i = 0; i + 2 < stream.size(); i += 3) AddTriangle(int(i), int(i + 1), int(i + 2));
}

}  // namespace engine::ui
