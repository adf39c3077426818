/*
 * Stores an axis-aligned rectangle as one corner plus a size that may be negative. The edge
 * accessors sort each pair of edges, and the min and max corners and the hit tests go through
 * them, so a flipped rectangle covers the same area as its upright form.
 */
#pragma once

#include <string>

#include "engine/math/vector2.h"

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    // Reversed edges are kept as a negative size: xmin 5 and xmax 2 store x 5 and width -3.
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  float xMin() const { return std::min(x, x + width); }
  float xMax() const { return std::max(x, x + width); }
  float yMin() const { return std::min(y, y + height); }
  float yMax() const { return std::max(y, y + height); }
  Vector2 position() const { return {x, y}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  Vector2 min() const { return {xMin(), yMin()}; }
  Vector2 max() const { return {xMax(), yMax()}; }
  // Half-open on the max edges.
  bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  // Strict comparisons, so rectangles that merely share an edge do not overlap.
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  // Exact comparison of the stored fields, without the vectors' tolerance.
  friend bool operator==(const Rect&, const Rect&) = default;
  std::string ToString() const;
};

}  // namespace engine
