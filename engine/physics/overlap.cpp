#include "engine/physics/overlap.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btTransform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine::physics {
namespace {

// Worked in doubles: the decision at a gap of zero then rests on the inputs, not on the order
// of the sums.
struct V {
  double x = 0, y = 0, z = 0;
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Of(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// A shape as a core and a rounding radius: a box (radius 0) or a segment (a sphere's has both
// ends at its centre).
struct Solid {
  bool box = false;
  V center;              // box
  std::array<V, 3> axis;  // box, its local axes in the world
  V half;                 // box half edges
  V p, q;                 // segment ends
  double radius = 0;
};

std::optional<Solid> SolidOf(const btCollisionShape& s, const btTransform& t) {
  Solid out;
  switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      out.box = true;
      out.center = Of(t.getOrigin());
      for (int i = 0; i < 3; ++i) out.axis[size_t(i)] = Of(t.getBasis().getColumn(i));
      out.half = Of(static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin());
      return out;
    }
    case SPHERE_SHAPE_PROXYTYPE:
      out.p = out.q = Of(t.getOrigin());
      out.radius = static_cast<const btSphereShape&>(s).getRadius();
      return out;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& c = static_cast<const btCapsuleShape&>(s);
      const V up = Of(t.getBasis().getColumn(c.getUpAxis())) * double(c.getHalfHeight());
      out.p = Of(t.getOrigin()) - up;
      out.q = Of(t.getOrigin()) + up;
      out.radius = c.getRadius();
      return out;
    }
    default:
      return std::nullopt;
  }
}

double PointBoxDistSq(V p, V half) {
  double d = 0;
  for (int i = 0; i < 3; ++i) {
    const double over = std::fabs(p[i]) - half[i];
    if (over > 0) d += over * over;
  }
  return d;
}

// The squared distance from a segment to a box, both in the box's frame. Along the segment it is
// a convex sum of one quadratic per axis, each changing form where the segment crosses one of
// that axis's faces; between those crossings the sum is one quadratic, minimised exactly.
double SegmentBoxDistSq(V p0, V p1, V half) {
  const V d = p1 - p0;
  std::array<double, 8> ts{};
  size_t n = 0;
  ts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (double bound : {-half[i], half[i]}) {
      const double t = (bound - p0[i]) / d[i];
      if (!(t > 0 && t < 1)) continue;
      size_t k = n++;  // kept in order as they come (at most eight)
      for (; k > 0 && ts[k - 1] > t; --k) ts[k] = ts[k - 1];
      ts[k] = t;
    }
  }
  ts[n++] = 1;
  double best = PointBoxDistSq(p0, half);
  for (size_t k = 0; k + 1 < n; ++k) {
    const double ta = ts[k], tb = ts[k + 1], tm = 0.5 * (ta + tb);
    double a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = p0[i] + tm * d[i];
      const double bound = x > half[i] ? half[i] : x < -half[i] ? -half[i] : x;
      if (bound == x) continue;
      a += d[i] * d[i];
      b += d[i] * (p0[i] - bound);
    }
    const double t = a > 0 ? std::clamp(-b / a, ta, tb) : ta;
    best = std::min(best, PointBoxDistSq(p0 + d * t, half));
  }
  return best;
}

// The squared distance between two segments (either may be a point).
double SegmentSegmentDistSq(V p1, V q1, V p2, V q2) {
  const V d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  double s = 0, t = 0;
  if (a == 0 && e == 0) return Dot(r, r);
  if (a == 0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = Dot(d1, r);
    if (e == 0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = Dot(d1, d2), denom = a * e - b * b;
      s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  const V gap = (p1 + d1 * s) - (p2 + d2 * t);
  return Dot(gap, gap);
}

V InBox(const Solid& box, V p) {
  const V r = p - box.center;
  return {Dot(r, box.axis[0]), Dot(r, box.axis[1]), Dot(r, box.axis[2])};
}

V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Separating axes: the faces of each box and the nine edge crossings, each projected with the
// boxes' own axes (no assumption that they are exactly orthonormal, which rounding would break
// for edges that are nearly parallel). Parallel edges give a zero axis, which separates nothing.
bool BoxesOverlap(const Solid& a, const Solid& b) {
  const V d = b.center - a.center;
  auto apart = [&](V l) {
    double reach = 0;
    for (int k = 0; k < 3; ++k)
      reach += a.half[k] * std::fabs(Dot(a.axis[size_t(k)], l)) + b.half[k] * std::fabs(Dot(b.axis[size_t(k)], l));
    return std::fabs(Dot(d, l)) > reach;
  };
  for (const V& l : a.axis)
    if (apart(l)) return false;
  for (const V& l : b.axis)
    if (apart(l)) return false;
  for (const V& i : a.axis)
    for (const V& j : b.axis)
      if (apart(Cross(i, j))) return false;
  return true;
}

}  // namespace

std::optional<bool> ShapesOverlap(const btCollisionShape& a, const btTransform& at, const btCollisionShape& b,
                                  const btTransform& bt) {
  const std::optional<Solid> sa = SolidOf(a, at), sb = SolidOf(b, bt);
  if (!sa || !sb) return std::nullopt;
  if (sa->box && sb->box) return BoxesOverlap(*sa, *sb);
  const double reach = sa->radius + sb->radius;
  if (!sa->box && !sb->box) return SegmentSegmentDistSq(sa->p, sa->q, sb->p, sb->q) <= reach * reach;
  const Solid& box = sa->box ? *sa : *sb;
  const Solid& seg = sa->box ? *sb : *sa;
  return SegmentBoxDistSq(InBox(box, seg.p), InBox(box, seg.q), box.half) <= reach * reach;
}

}  // namespace engine::physics
