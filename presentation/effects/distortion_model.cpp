/*
 * Rebuilds a card mesh as a flat grid and deforms it, either peeling it from one edge or bending
 * it open. Start measures the card, replaces its mesh with the grid and keeps that flat grid as
 * the rest shape. Update watches two input values, and a change in either recomputes the vertices
 * from the rest shape into a second buffer, which is then handed to the mesh. Deformations
 * therefore never add up: the result depends on the present value, not on the earlier ones.
 */
#include "presentation/effects/distortion_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"
#include "engine/render/material_props.h"

namespace presentation {

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

Vector3 MyBezier::BezierCurve(Vector3 p0, Vector3 p1, float t) { return p0 * (1 - t) + p1 * t; }

// The three weights sum to 1, so the curve starts at p0 for t = 0 and ends at p2 for t = 1; at t =
// 0.5 they are 0.25, 0.5 and 0.25. t is not clamped, and a value outside 0 to 1 runs on past the
// ends.
Vector3 MyBezier::BezierCurve(Vector3 p0, Vector3 p1, Vector3 p2, float t) {
  const float u = 1 - t;
  return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

Vector3 MyBezier::BezierCurve(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
  const float u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * t * t * u) + p3 * (t * t * t);
}

// Approximates the arc length by summing the straight chords between neighbouring sample points.
// The 2D points are lifted to z = 0 to reuse BezierCurve.
float MyBezier::GetCurveLenght(Vector2 a, Vector2 b, Vector2 c, int accuracy) {
  // Fewer than two points make no chord; this also keeps pts.size() - 1 below from wrapping around
  // on an empty list.
  if (accuracy < 2) return 0;
  std::vector<Vector3> pts;
  pts.reserve(static_cast<size_t>(accuracy));
  const Vector3 A(a.x, a.y, 0), B(b.x, b.y, 0), C(c.x, c.y, 0);
  for (int i = 0; i < accuracy; ++i) pts.push_back(BezierCurve(A, B, C, (1.0f / static_cast<float>(accuracy)) * i));
  float sum = 0;
  for (size_t i = pts.size() - 1; i > 0; --i) sum += (pts[i] - pts[i - 1]).magnitude();
  return sum;
}

// Row-major grid: i runs along x, j along z, and vertex (i, j) sits at i + j * (lenghtN + 1), the
// order GetTriangle and GetUV rely on. With lenghtN = 4 and lengthU = 0.5, x goes from -1 to 1. An
// odd count cannot be centred: lenghtN = 3 gives ci = 2 and x from -1 to 0.5.
std::vector<Vector3> RedefineModel::GetVertices(int lenghtN, int wideN, float lengthU, float wideU) {
  std::vector<Vector3> out(static_cast<size_t>((lenghtN + 1) * (wideN + 1)));
  const int ci = engine::Mathf::RoundToInt(lenghtN * 0.5f), cj = engine::Mathf::RoundToInt(wideN * 0.5f);
  for (int j = 0; j <= wideN; ++j)
    for (int i = 0; i <= lenghtN; ++i)
      out[static_cast<size_t>(i + j * (lenghtN + 1))] = Vector3((i - ci) * lengthU, 0, (j - cj) * wideU);
  return out;
}

std::vector<int> RedefineModel::GetTriangle(int lenghtN, int wideN) {
  std::vector<int> out;
  // A grid without cells on one axis still has vertices but no triangles.
  if (lenghtN <= 0 || wideN <= 0) return out;
  out.reserve(static_cast<size_t>(lenghtN * wideN * 6));
  const int n = lenghtN;
  for (int j = 0; j < wideN; ++j)
    for (int i = 0; i < lenghtN; ++i) {
      // A row has one vertex more than it has cells, hence the stride of lenghtN + 1. For lenghtN
      // = 2 the first cell yields (0, 3, 4) and (0, 4, 1), both wound the same way.
      const int v = i + j * (lenghtN + 1);
      out.insert(out.end(), {v, v + n + 1, v + n + 2, v, v + n + 2, v + 1});
    }
  return out;
}

std::vector<Vector2> RedefineModel::GetUV(int lenghtN, int wideN) {
  std::vector<Vector2> out(static_cast<size_t>((lenghtN + 1) * (wideN + 1)));
  // A grid one cell thin along an axis has all its coordinates at 0 there.
  const float du = lenghtN > 0 ? 1.0f / static_cast<float>(lenghtN) : 0, dv = wideN > 0 ? 1.0f / static_cast<float>(wideN) : 0;
  for (int j = 0; j <= wideN; ++j)
    for (int i = 0; i <= lenghtN; ++i) out[static_cast<size_t>(i + j * (lenghtN + 1))] = Vector2(du * i, dv * j);
  return out;
}

void RedefineModel::SetMesh(engine::Mesh& mesh, float unitLength) {
  // Written as a negation so that NaN is rejected along with 0 and negative lengths.
  if (!(unitLength > 0)) throw std::invalid_argument("card grid: the unit length must be above 0");
  // The size must be read before Clear empties the mesh. The z size sets the cell count along the
  // new x axis and the x size the count along z, so a card 4 wide in x and 6 long in z comes out 6
  // along x and 4 along z.
  const Vector3 size = mesh.boundsSize();
  const int lenghtN = engine::Mathf::RoundToInt(size.z / unitLength);
  const int wideN = engine::Mathf::RoundToInt(size.x / unitLength);
  mesh.Clear();
  mesh.vertices = GetVertices(lenghtN, wideN, unitLength, unitLength);
  mesh.triangles = GetTriangle(lenghtN, wideN);
  mesh.uv = GetUV(lenghtN, wideN);
}

// Looked up on first use and cached; while no mesh is found nothing is cached, and the next call
// tries again.
engine::Mesh* DistortionModel::Mesh() {
  if (!_mesh)
    if (auto* f = sceneObject()->GetComponent<engine::MeshFilter>()) _mesh = f->mesh();
  return _mesh;
}

engine::res::Material* DistortionModel::DoubleSide() {
  if (!doubleSide)
    if (auto* r = sceneObject()->GetComponent<engine::Renderer>()) doubleSide = r->material();
  return doubleSide;
}

// A cached 0 means not measured yet. Once a size is found it stays, so later deformations of the
// mesh do not change the ranges.
float DistortionModel::ModelLength() {
  if (_modelLength == 0 && Mesh()) _modelLength = Mesh()->boundsSize().z;
  return _modelLength;
}

float DistortionModel::ModelWide() {
  if (_modelWide == 0 && Mesh()) _modelWide = Mesh()->boundsSize().x;
  return _modelWide;
}

// Packs the bounds as (x, y) = plus and minus half the length and (z, w) = plus and minus half the
// width, each widened by AddRange. It is recomputed on each call, so a changed AddRange counts at
// once.
Vector4 DistortionModel::Range() {
  const float l = ModelLength() / 2 + AddRange, w = ModelWide() / 2 + AddRange;
  _range = Vector4(l, -l, w, -w);
  return _range;
}

// Pushes each bound outwards by AddMaxRange: a length of 6 with AddRange 0 and AddMaxRange 1 gives
// 3 and -3 in Range, 4 and -4 here.
Vector4 DistortionModel::MaxRange() {
  const Vector4 r = Range();
  _maxRange = Vector4(r.x + AddMaxRange, r.y - AddMaxRange, r.z + AddMaxRange, r.w - AddMaxRange);
  return _maxRange;
}

void DistortionModel::SetMaterialBackTexture(engine::res::Texture* texture) {
  if (engine::res::Material* m = DoubleSide()) engine::render::SetTexture(*m, "_MainTex_1", texture ? texture->name() : "");
}

void DistortionModel::SetMaterialFrontTexture(engine::res::Texture* texture) {
  if (engine::res::Material* m = DoubleSide()) engine::render::SetTexture(*m, "_MainTex_2", texture ? texture->name() : "");
}

void DistortionModel::Start() {
  _v = V;
  _h = H;
  // Range must run before SetMesh below: it caches the card's original length and width, which the
  // rebuilt grid has on swapped axes.
  const Vector4 r = Range(), m = MaxRange();
  // One length serves all four peel directions, because the roll curve reaches out by AddMaxRange
  // on either axis. It is measured only here, not when the heights change later.
  OverallLength = MyBezier::GetCurveLenght({std::fabs(r.x), 0}, {std::fabs(m.x), RollingOverHeight},
                                           {std::fabs(r.x), MaxRollingOverHeight}, 1000);
  engine::Mesh* mesh = Mesh();
  if (!mesh) throw std::runtime_error("DistortionModel: the card has no mesh");
  RedefineModel::SetMesh(*mesh, UnitLength);
  vertices = mesh->vertices;
  meshLenght = static_cast<int>(vertices.size());
  verticesTemp.assign(vertices.size(), Vector3());
  // _v keeps the value V had before this reset, so a nonzero starting V makes the first Update
  // apply a peel of 0. H is left alone, and its starting value causes no bend until it changes.
  V = 0;
  v1 = v2 = v3 = Vector3();
  if (vertices.empty()) return;
  const Vector3 first = vertices.front(), last = vertices.back();
  if (SelectMoveType == MoveType::UpMove || SelectMoveType == MoveType::DownMove) {
    gv1 = Vector3(last.z, 0, 0);
    gv2 = Vector3(0, first.z - 1, 0);
    gv3 = Vector3(first.z, 0, 0);
  } else if (SelectMoveType == MoveType::LeftMove || SelectMoveType == MoveType::RightMove) {
    gv1 = Vector3(last.x, 0, 0);
    gv2 = Vector3(0, first.x - 1, 0);
    gv3 = Vector3(first.x, 0, 0);
  }
}

void DistortionModel::Update() {
  if (V != _v) {
    // The clamped value is written back to the field, so whoever reads V afterwards sees the
    // limit: 20 becomes 13.
    V = std::clamp(V, 0.0f, 13.0f);
    SetMeshVertices(V, SelectMoveType);
    _v = V;
  }
  if (H != _h) {
    H = std::clamp(H, 0.0f, 1.0f);
    // If both values change in one frame, the bend is applied last and replaces the peel on the
    // mesh.
    StartOpenCardAnimation(H, SelectMoveType);
    _h = H;
  }
}

void DistortionModel::Hand() {
  if (engine::Mesh* mesh = Mesh()) mesh->vertices = verticesTemp;
}

// Moves the card by v towards the edge r, rolls up whatever crosses r, then moves it back by v, so
// the flat part stays in place and the fold travels inwards. r is the edge where the roll starts
// and m the outward reach of its control point.
void DistortionModel::Peel(float v, bool onZ, bool positive, float r, float m) {
  const float L = OverallLength;
  for (size_t k = 0; k < vertices.size(); ++k) {
    Vector3 p = vertices[k];
    // A reference into the copy p, so the writes below change p and leave the rest shape intact.
    float& a = onZ ? p.z : p.x;
    a += positive ? v : -v;
    const bool past = positive ? a >= r + L : a <= r - L;
    const bool curl = positive ? a >= r : a <= r;
    if (past) {
      // Beyond the roll the card lies flat on top, mirrored back over itself. With r = 3 and L =
      // 2, a vertex moved to 6 is 1 past the roll and lands at 2.
      a = positive ? r - (a - r - L) : r - (a - r + L);
      p.y = MaxRollingOverHeight;
    } else if (curl) {
      v1.x = r;
      v2.x = m;
      v2.y = RollingOverHeight;
      v3.x = r;
      v3.y = MaxRollingOverHeight;
      // Runs from 0 at the edge to 1 at the end of the roll. With L = 0 the branch above takes
      // these vertices, so there is no division by zero.
      const float t = positive ? (a - r) / L : -(a - r) / L;
      const Vector3 c = MyBezier::BezierCurve(v1, v2, v3, t);
      p.y = c.y;
      a = c.x;
    }
    a -= positive ? v : -v;
    verticesTemp[k] = p;
  }
}

void DistortionModel::SetMeshVertices(float v, MoveType type) {
  switch (type) {
    case MoveType::UpMove: Peel(v, true, true, Range().z, MaxRange().z); break;
    case MoveType::DownMove: Peel(v, true, false, Range().w, MaxRange().w); break;
    case MoveType::LeftMove: Peel(v, false, true, Range().x, MaxRange().x); break;
    case MoveType::RightMove: Peel(v, false, false, Range().y, MaxRange().y); break;
    default: break;  // the diagonal types have no deformation of their own
  }
  Hand();
}

void DistortionModel::Open(float value, bool onZ) {
  // The half factor stops the end point midway along the guide curve at value 1. With guides at x
  // = 2 and x = -2 it moves from (2, 0) to (0, -1.5), and v3 mirrors it in x.
  const Vector3 c = MyBezier::BezierCurve(gv1, gv2, gv3, value * 0.5f);
  bezierCurve = c;
  v1 = c;
  v2 = Vector3(0, value * 5, 0);
  v3 = Vector3(-c.x, c.y, c.z);
  if (vertices.empty()) return;
  const float span = onZ ? ModelWide() : ModelLength();
  const float origin = onZ ? vertices[0].z : vertices[0].x;
  for (size_t k = vertices.size(); k-- > 0;) {
    Vector3 p = vertices[k];
    // The vertex's share of the way across the card; a card without extent on this axis uses 0
    // instead of dividing by zero.
    const float t = span != 0 ? ((onZ ? p.z : p.x) - origin) / span : 0;
    const Vector3 q = MyBezier::BezierCurve(v1, v2, v3, t);
    (onZ ? p.z : p.x) = q.x;
    p.y = q.y;
    verticesTemp[k] = p;
  }
  coverLoss = verticesTemp[verticesTemp.size() / 2].y;
  for (Vector3& p : verticesTemp) p.y += coverLoss;
  Hand();
}

void DistortionModel::StartOpenCardAnimation(float value, MoveType type) {
  if (type == MoveType::UpMove || type == MoveType::DownMove) Open(value, true);
  if (type == MoveType::LeftMove || type == MoveType::RightMove) Open(value, false);
}

}  // namespace presentation
