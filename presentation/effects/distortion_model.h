/*
 * The two structs hold stateless helpers, one for curves and one for grid building, and the
 * component combines them. Start has to run first, since it fills the rest shape and the roll
 * length on which both deformations depend; after that, callers set V or H and Update does the
 * work.
 */
#pragma once
// The card-squeeze mesh: a card rebuilt as a regular grid that the scripts peel from one edge
// (V) along a quadratic roll curve, or bend open (H).

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/renderer.h"
#include "engine/res/assets.h"

namespace presentation {

// The first two types deform along z and the next two along x; in each pair the first peels at the
// positive edge and the second at the negative one.
enum class MoveType { UpMove = 0, DownMove, LeftMove, RightMove, LeftUpMove, LeftDownMove, RightUpMove, RightDownMove };

struct MyBezier {
  static engine::Vector3 BezierCurve(engine::Vector3 p0, engine::Vector3 p1, float t);
  static engine::Vector3 BezierCurve(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, float t);
  static engine::Vector3 BezierCurve(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3,
                                     float t);
  static float GetCurveLenght(engine::Vector2 a, engine::Vector2 b, engine::Vector2 c, int accuracy);
};

struct RedefineModel {
  // Throws std::invalid_argument for a unit length of 0 or less.
  static void SetMesh(engine::Mesh& mesh, float unitLength);
  static std::vector<engine::Vector3> GetVertices(int lenghtN, int wideN, float lengthU, float wideU);
  static std::vector<int> GetTriangle(int lenghtN, int wideN);
  static std::vector<engine::Vector2> GetUV(int lenghtN, int wideN);
};

class DistortionModel : public engine::Behaviour {
 public:
  MoveType SelectMoveType = MoveType::LeftMove;
  // V is a distance, held to 0 to 13, and H a fraction, held to 0 to 1; both limits apply when
  // Update notices a change.
  float V = 0, H = 0;
  float UnitLength = 0.5f;
  float AddRange = 0;
  float AddMaxRange = 1;
  float RollingOverHeight = 1;
  float MaxRollingOverHeight = 2;

  // The flat rest shape and the working copy handed to the mesh; they must keep the same size, as
  // both are indexed together.
  std::vector<engine::Vector3> vertices, verticesTemp;
  int meshLenght = 0;
  float OverallLength = 0;
  engine::Vector3 bezierCurve, v1, v2, v3, gv1, gv2, gv3;
  float coverLoss = 0;

  float ModelLength();
  float ModelWide();
  engine::Vector4 Range();
  engine::Vector4 MaxRange();
  engine::Mesh* Mesh();
  engine::res::Material* DoubleSide();

  void SetMaterialBackTexture(engine::res::Texture* texture);
  void SetMaterialFrontTexture(engine::res::Texture* texture);
  void SetMeshVertices(float v, MoveType type);
  void StartOpenCardAnimation(float value, MoveType type);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Peel(float v, bool onZ, bool positive, float r, float m);
  void Open(float value, bool onZ);
  void Hand();

  engine::Mesh* _mesh = nullptr;
  engine::res::Material* doubleSide = nullptr;
  float _modelLength = 0, _modelWide = 0;
  engine::Vector4 _range, _maxRange;
  // The values last applied; Update compares against them to skip frames without a change.
  float _v = 0, _h = 0;
};

}  // namespace presentation
