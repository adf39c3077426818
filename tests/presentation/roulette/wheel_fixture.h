/*
 * Gives roulette tests a runtime, a named object tree built in code and a sound sink that keeps
 * requests as text. A test inherits WheelScene, adds a ball with Ball<T>() and hands a SoundLog to
 * the ball's wheel. The pocket helpers then reach into the wheel's pockets by child position or
 * name.
 */
#pragma once
// A wheel scene as the roulettes expect it: the table with the pocket template, the start point,
// the ceiling, the orbit centre and the entry points, the ball last so it finds them all.

#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "presentation/roulette/roulette_wheel.h"

namespace presentation::testing {

struct SoundLog : RouletteSounds {
  std::vector<std::string> calls;
  // The pitch is written with six decimals, so 1 reads as 1.000000. The unnamed flag is not
  // recorded.
  void PlayLoopAudio(const std::string& path, float pitch, bool) override {
    calls.push_back("loop " + path + " " + std::to_string(pitch));
  }
  void PlayEffect(const std::string& path) override { calls.push_back("effect " + path); }
  void StopEffect() override { calls.push_back("stop"); }
};

struct WheelScene {
  // Must stay the first member: members are built in declaration order, and the ones below create
  // objects in this runtime.
  engine::TestRuntime rt{0.02};
  engine::SceneObject* root = engine::SceneObject::Create("Wheel");
  engine::SceneObject* table = Child(root, "RotateTable");
  engine::SceneObject* posStart = Child(root, "pos_start", {0, 1, 5});

  WheelScene() {
    auto* example = Child(Child(table, "win_zone_triggers"), "num_example", {0, 0, 4});
    // The order matters: Floor takes child 0, the box, and Frame takes child 3, box_out.
    for (const char* n : {"box", "block1", "block2", "box_out", "box_in", "gp"}) Child(example, n);
    Child(root, "high_point", {0, 1.5f, 0});
    Child(root, "cententPoint");
    auto* entries = Child(root, "lineTwoPoint");
    // Entry i stands at x = i, so a position tells which entry was used.
    for (int i = 1; i <= 8; ++i) Child(entries, "lineTwo" + std::to_string(i), {float(i), 0.5f, 0});
    Child(Child(table, "zero_point_parent"), "zero_point", {0, 1, 4});
    Child(root, "roulette_ball1", {0, 2, 0});
  }
  static engine::SceneObject* Child(engine::SceneObject* parent, const std::string& name, engine::Vector3 at = {}) {
    auto* o = engine::SceneObject::Create(name);
    // Passing false keeps the local values instead of the world ones, and the next line then sets
    // the place relative to the parent.
    o->transform()->SetParent(parent->transform(), false);
    o->transform()->set_localPosition(at);
    return o;
  }
  // The ball with its body, collider and roulette component.
  template <class T>
  T* Ball() {
    auto* ball = Child(root, "Ball", {0, 1, 5});
    // Body and collider go on before T, so the component can find them as soon as it is added.
    ball->AddComponent<engine::physics::Rigidbody>();
    ball->AddComponent<engine::physics::Collider>()->shape = engine::physics::ShapeKind::Sphere;
    return ball->AddComponent<T>();
  }
  engine::SceneObject& Floor(const RouletteWheel& w, int number) {
    return *w.Pocket(number).transform()->GetChild(0)->sceneObject();
  }
  engine::SceneObject& Frame(const RouletteWheel& w, int number) {
    return *w.Pocket(number).transform()->GetChild(3)->sceneObject();
  }
  bool Highlighted(const RouletteWheel& w, int number) {
    return w.Pocket(number).transform()->Find("gp")->sceneObject()->activeSelf();
  }
};

}  // namespace presentation::testing
