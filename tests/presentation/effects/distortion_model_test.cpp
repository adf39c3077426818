// The card grid and its peel and opening deformations.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/renderer.h"
#include "presentation/effects/distortion_model.h"

namespace presentation {
namespace {

using engine::Vector3;

// The corners of an x by z card.
std::vector<Vector3> Box(float x, float z) { return {{-x / 2, 0, -z / 2}, {x / 2, 0, z / 2}}; }

TEST(CardGrid, ColumnsRowsTrianglesAndCoordinates) {
  struct Case {
    float x, z, unit;
    int columns;
    float minX, maxX;
  } cases[] = {{2, 5, 1, 6, -2, 3}, {2, 7, 1, 8, -4, 3}, {4, 2, 0.5f, 5, -2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    engine::Mesh m;
    m.vertices = Box(c.x, c.z);
    RedefineModel::SetMesh(m, c.unit);
    std::set<float> xs;
    for (const Vector3& v : m.vertices) xs.insert(v.x);
    EXPECT_EQ(static_cast<int>(xs.size()), c.columns);
    EXPECT_FLOAT_EQ(*xs.begin(), c.minX * c.unit);
    EXPECT_FLOAT_EQ(*xs.rbegin(), c.maxX * c.unit);
    const int rows = static_cast<int>(m.vertices.size()) / c.columns;
    EXPECT_EQ(m.triangles.size(), static_cast<size_t>((c.columns - 1) * (rows - 1) * 6));
    EXPECT_EQ(m.uv.back().x, 1);
    EXPECT_EQ(m.uv.back().y, 1);
  }
  // First cell of a 2 x 1 grid: (v, v+n+1, v+n+2), (v, v+n+2, v+1).
  EXPECT_EQ(RedefineModel::GetTriangle(2, 1), (std::vector<int>{0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2}));
  engine::Mesh flat;
  flat.vertices = Box(0, 3);  // no width: one row, no cells, defined coordinates
  RedefineModel::SetMesh(flat, 1);
  EXPECT_TRUE(flat.triangles.empty());
  EXPECT_EQ(flat.uv.back().y, 0);
  EXPECT_THROW(RedefineModel::SetMesh(flat, 0), std::invalid_argument);
}

TEST(Bezier, FormsAndSampledLength) {
  const Vector3 a(0, 0, 0), b(1, 2, 0), c(2, 0, 0), d(3, 3, 0);
  EXPECT_FLOAT_EQ(MyBezier::BezierCurve(a, c, 0.25f).x, 0.5f);
  EXPECT_FLOAT_EQ(MyBezier::BezierCurve(a, b, c, 0.5f).y, 1);
  EXPECT_FLOAT_EQ(MyBezier::BezierCurve(a, b, c, d, 1).y, 3);
  EXPECT_FLOAT_EQ(MyBezier::BezierCurve(a, c, 2).x, 4);  // t is not clamped
  // A straight "curve" of length 2 sampled 4 times, t = 1 left out: 1.5.
  EXPECT_FLOAT_EQ(MyBezier::GetCurveLenght({0, 0}, {1, 0}, {2, 0}, 4), 1.5f);
  EXPECT_EQ(MyBezier::GetCurveLenght({0, 0}, {1, 0}, {2, 0}, 1), 0);
}

struct Card : ::testing::Test {
  engine::TestRuntime rt{0.1};
  DistortionModel* d = nullptr;
  engine::Mesh* mesh = nullptr;
  void Make(MoveType type, float v = 0) {
    auto* o = engine::SceneObject::Create("card");
    auto* f = o->AddComponent<engine::MeshFilter>();
    mesh = f->mesh();
    mesh->vertices = Box(4, 6);
    d = o->AddComponent<DistortionModel>();
    d->UnitLength = 1;
    d->SelectMoveType = type;
    d->V = v;
    rt.Step();
  }
};

TEST_F(Card, PeelClampsAndStartsFlat) {
  Make(MoveType::LeftMove, 5);
  EXPECT_EQ(d->V, 0);                              // replaced at the start
  EXPECT_EQ(mesh->vertices, d->vertices);          // the first frame's peel of 0 leaves the flat grid
  struct Case {
    float set, clamped;
  } cases[] = {{20, 13}, {-1, 0}, {2, 2}};
  for (const Case& c : cases) {
    d->V = c.set;
    rt.Step();
    EXPECT_EQ(d->V, c.clamped);
  }
  // With V = 2 on the left edge: vertices before the roll line keep their place and height.
  const float r = d->Range().x;
  for (size_t k = 0; k < d->vertices.size(); ++k)
    if (d->vertices[k].x + 2 < r) {
      EXPECT_EQ(mesh->vertices[k], d->vertices[k]);
    } else if (d->vertices[k].x + 2 == r) {
      EXPECT_EQ(mesh->vertices[k].y, 0);  // on the roll line: at the height of v1 (0 here)
    } else {
      EXPECT_GT(mesh->vertices[k].y, 0);
    }
}

TEST_F(Card, OpeningRaisesTheMiddleVertexToTwiceItsCurveHeight) {
  Make(MoveType::UpMove);
  d->H = 0.6f;
  rt.Step();
  const size_t mid = mesh->vertices.size() / 2;
  const float t = (d->vertices[mid].z - d->vertices[0].z) / d->ModelWide();
  const Vector3 onCurve = MyBezier::BezierCurve(d->v1, d->v2, d->v3, t);
  EXPECT_GT(onCurve.y, 0);
  EXPECT_FLOAT_EQ(d->coverLoss, onCurve.y);
  EXPECT_FLOAT_EQ(mesh->vertices[mid].y, 2 * onCurve.y);
  EXPECT_FLOAT_EQ(mesh->vertices[0].y, MyBezier::BezierCurve(d->v1, d->v2, d->v3, 0).y + d->coverLoss);
}

}  // namespace
}  // namespace presentation
