// Touch aiming on both fields: the hit box under the mouse pointer through the main camera, the
// aiming point from the fingers on the screen, the touch count, and what happens without a
// camera or a physics world.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "tests/fish/field/manager_fixture.h"

namespace fish {
namespace {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

template <class V>
using FishBoxParentOf = std::conditional_t<V::is3D, FishBoxParent, FishBoxParent2D>;

template <class V>
struct Aim : test::Manager<V> {
  using Fish = FishOf<V>;
  engine::Camera* cam = nullptr;

  void SetUp() override {
    test::Manager<V>::SetUp();
    this->rt.screen().SetResolution(1920, 1080);
    auto* o = SceneObject::Create("Main Camera");
    o->set_tag("MainCamera");
    cam = o->AddComponent<engine::Camera>();
    if constexpr (V::is3D) {
      o->transform()->set_position({0, 0, -10});
    } else {
      // The 2D field: one world unit a pixel.
      cam->orthographic = true;
      cam->orthographicSize = 540;
      o->transform()->set_position({0, 0, -100});
    }
  }

  // A registered fish at `at` with one hit box of edge `edge` around it.
  Fish* FishAt(int32_t id, Vector3 at, float edge) {
    auto* o = SceneObject::Create("f" + std::to_string(id));
    o->transform()->set_position(at);
    auto* f = o->template AddComponent<Fish>();
    f->fishId = id;
    f->fishType = "c";
    auto* box = SceneObject::Create("box" + std::to_string(id));
    box->transform()->SetParent(o->transform(), false);
    auto* c = box->template AddComponent<engine::physics::Collider>();
    c->size = {edge, edge, edge};
    c->ShapeChanged();
    f->AllBox = {c};
    if constexpr (V::is3D) box->template AddComponent<FishBoxParent>()->FishParent = f;
    else box->template AddComponent<FishBoxParent2D>()->FishParent = f;
    this->mgr->addFish(f);
    return f;
  }
  void Mouse(Vector3 world) {
    const Vector3 s = cam->WorldToScreenPoint(world);
    this->rt.input().MoveMouse({s.x, s.y});
    this->rt.Step();
  }
  FishBoxParentOf<V>* Picked() {
    engine::Transform* t = this->mgr->FingerTouchTheFish();
    return t ? t->sceneObject()->template GetComponent<FishBoxParentOf<V>>() : nullptr;
  }
};

TYPED_TEST_SUITE(Aim, test::Variants);

TYPED_TEST(Aim, PointerPicksTheHitBoxUnderIt) {
  const bool is3D = TypeParam::is3D;
  const float edge = is3D ? 1.0f : 100.0f;
  auto* near = this->FishAt(1, is3D ? Vector3{1, 0.5f, 5} : Vector3{300, -200, 0}, edge);
  // In 3D a second fish straight behind the first: the nearer box is the one picked.
  if (is3D) this->FishAt(2, {1, 0.5f, 9}, edge);
  this->Mouse(near->transform()->position());
  auto* picked = this->Picked();
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->FishParent.get(), near);
  // Over nothing, and far off the screen: none.
  this->Mouse(is3D ? Vector3{-3, -2, 5} : Vector3{-500, 300, 0});
  EXPECT_EQ(this->Picked(), nullptr);
  this->rt.input().MoveMouse({-5000, 90000});
  this->rt.Step();
  EXPECT_EQ(this->Picked(), nullptr);
  // A removed fish has its hit boxes off: the pointer goes through it.
  this->Mouse(near->transform()->position());
  this->mgr->removeFish(near, 1.0f);
  auto* behind = this->Picked();
  if (is3D) {
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(behind->FishParent->fishId, 2);
  } else {
    EXPECT_EQ(behind, nullptr);
  }
  // Without a main camera: none.
  this->cam->sceneObject()->set_tag("Untagged");
  EXPECT_EQ(this->mgr->FingerTouchTheFish(), nullptr);
}

TYPED_TEST(Aim, NoPhysicsWorldPicksNone) {
  this->FishAt(1, {0, 0, 0}, TypeParam::is3D ? 1.0f : 100.0f);
  this->Mouse({0, 0, 0});
  EXPECT_EQ(TouchAim::FingerTouchTheFish(this->rt.input(), this->cam, nullptr), nullptr);
  EXPECT_NE(TouchAim::FingerTouchTheFish(this->rt.input(), this->cam, engine::physics::PhysicsWorld::Instance.get()),
            nullptr);
}

TYPED_TEST(Aim, FingersMoveTheAimingPoint) {
  auto& in = this->rt.input();
  auto finger = [](int id) { return Vector2{100.0f + 200.0f * float(id), 300.0f + 10.0f * float(id)}; };
  auto world = [&](Vector2 s) { return this->cam->ScreenToWorldPoint({s.x, s.y, 0}); };
  enum Act { None, Down, Up };
  struct Step {
    Act act;
    int id;
    int aimAt;  // the finger whose point is the result; -1: the mouse pointer
    int32_t out, inIdx;
  };
  const std::vector<Step> steps = {
      {None, 0, -1, -1, -1},  // no touches: the mouse pointer
      {Down, 0, 0, -1, -1},   // one finger
      {Down, 1, 1, -1, 1},    // a second finger: the touch at position 1
      {Up, 0, 1, -1, -1},     // back to one finger: markers cleared
      {Down, 0, 1, -1, 0},    // finger 0 again: its id stands for position 0 of [1, 0]
      {Down, 2, 2, -1, 2},    // a third finger at position 2
      {Up, 1, 2, 2, 2},       // a finger lifted among three: the last touch of the list
      {None, 0, 2, 2, 2},     // and so on while two are left
      {Up, 2, 0, -1, -1},     // one left: markers cleared
  };
  in.MoveMouse({40, 50});
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    if (s.act == Down) in.TouchDown(s.id, finger(s.id));
    if (s.act == Up) in.TouchUp(s.id, finger(s.id));
    this->rt.Step(2);  // an ended touch stays in the list for the frame it ended in
    const Vector3 got = this->mgr->TouchThePos();
    const Vector3 want = world(s.aimAt < 0 ? Vector2{40, 50} : finger(s.aimAt));
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
    EXPECT_EQ(this->mgr->touchAim().Outindex, s.out);
    EXPECT_EQ(this->mgr->touchAim().Inindex, s.inIdx);
  }
  // A touch far outside the screen still gives a finite point.
  in.TouchUp(0, finger(0));
  in.TouchDown(5, {-4000, 99999});
  this->rt.Step(2);
  const Vector3 off = this->mgr->TouchThePos();
  EXPECT_TRUE(std::isfinite(off.x) && std::isfinite(off.y) && std::isfinite(off.z));
  // Without a main camera the call fails.
  this->cam->sceneObject()->set_tag("Untagged");
  EXPECT_THROW(this->mgr->TouchThePos(), std::runtime_error);
}

TYPED_TEST(Aim, TouchCount) {
  auto& in = this->rt.input();
  in.TouchDown(0, {10, 10});
  in.TouchDown(1, {20, 10});
  this->rt.Step();
  EXPECT_EQ(this->mgr->GetTouchCount(), 2);
  this->mgr->TouchThePos();
  in.TouchUp(0, {10, 10});
  in.TouchUp(1, {20, 10});
  in.PressMouseButton(0);
  this->rt.Step(2);
  // The held button counts as one touch and leaves the last fingers remembered.
  EXPECT_EQ(this->mgr->GetTouchCount(), 1);
  EXPECT_EQ(this->mgr->touchAim().tempTpuchs, (std::vector<int32_t>{0, 1}));
  in.ReleaseMouseButton(0);
  this->rt.Step();
  EXPECT_EQ(this->mgr->GetTouchCount(), 0);
  EXPECT_TRUE(this->mgr->touchAim().tempTpuchs.empty());
}

}  // namespace
}  // namespace fish
