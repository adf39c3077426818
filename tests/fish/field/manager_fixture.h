/*
 * Builds a small working fish field that the field tests derive from. SetUp creates the pool
 * objects first, then a manager that stays inactive while its data, holders, templates and line
 * object are filled in, and activates it last; only then is the model fetched and given its roads.
 * Game events are flattened to strings in a list that tests can compare. The counting helpers read
 * live numbers from the pools, so a test can tell whether each fish and line has gone home. The
 * free functions make roads, ids and spawn records.
 */
#pragma once
// A fish field on the headless scene for tests: a pool front, a manager with templates of
// letters c, e, f and g, its line object, the built-in lines and three short roads (501-503).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/pool/spawn_pool.h"
#include "engine/render/renderer.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_boxes.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_movers.h"
#include "framework/pool/pool_ctrl.h"

namespace fish::test {

using engine::SceneObject;


// A file that cannot be opened reads as an empty string, with no error raised here.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<FishDataItem> BuiltInLines() {
  // Without the environment variable the path is relative, so the tests then have to run from the
  // source root.
  const char* d = std::getenv("FH_SOURCE_DIR");
  return ParseFishData(ReadAll(std::string(d ? d : ".") + "/fish/data/builtin_fish_lines.json"));
}

inline bool Finite(engine::Transform* t) {
  auto p = t->localPosition();
  auto q = t->localRotation();
  auto s = t->localScale();
  // Infinity fails as well as NaN. Only local values are looked at, so a bad parent pose does not
  // show up here.
  for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z})
    if (!std::isfinite(f)) return false;
  return true;
}

// A short road of three points, two seconds apart, along x.
inline std::string ShortRoad(float y) {
  auto pt = [&](float x, const char* span) {
    return std::to_string(x) + "," + std::to_string(y) + ",0;" + span + "|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";
  };
  // The number after the ';' is the time to the next point, so the last one is 0. The whole road
  // runs 1200 units in 4 seconds.
  return pt(-600, "2") + "+" + pt(0, "2") + "+" + pt(600, "0");
}

inline fishIdInfo Id(int32_t id, int32_t alive = 1) {
  fishIdInfo i;
  i.set_fishid(id);
  i.set_fishalive(alive);
  return i;
}

// The record gets 100 blood and each id is marked alive through Id's default. The road should be
// one the model knows, such as 501 to 503.
inline onRoomFishOut Record(const std::string& type, float fishTime, float delay, int32_t road, std::vector<int32_t> ids) {
  onRoomFishOut r;
  r.set_fishtype(type);
  r.set_fishtime(fishTime);
  r.set_delaytime(delay);
  r.set_fishblood(100);
  r.mutable_road()->set_roadid(road);
  for (int32_t id : ids) *r.add_fishidlist() = Id(id);
  return r;
}

template <class V>
struct Manager : ::testing::Test {
  using Fish = FishOf<V>;
  // Declared first, so it is destroyed last, after the other members.
  engine::TestRuntime rt{1.0 / 45.0};
  SceneObject* poolObj = nullptr;
  engine::pool::SpawnPool* pool = nullptr;
  FishManagerT<V>* mgr = nullptr;
  FishModelT<V>* model = nullptr;
  std::vector<std::string> events;
  std::vector<SceneObject*> templates;

  SceneObject* FishTemplate(const std::string& name) {
    auto* o = SceneObject::Create(name);
    // Templates stay inactive; they serve as patterns for the pool and are not fish on the field.
    o->SetActive(false);
    if constexpr (V::is3D) o->AddComponent<engine::Animator>();  // every 3D fish has one
    auto* fish = o->AddComponent<Fish>();
    // One hit box, tagged as fish, leading back to the fish.
    auto* box = SceneObject::Create("box");
    box->set_tag("Fish");
    box->transform()->SetParent(o->transform(), false);
    auto* collider = box->AddComponent<engine::physics::Collider>();
    collider->set_enabled(false);
    fish->AllBox = {collider};
    if constexpr (V::is3D) box->AddComponent<FishBoxParent>()->FishParent = fish;
    else box->AddComponent<FishBoxParent2D>()->FishParent = fish;
    o->AddComponent<DrawLineMoveT<V>>();
    o->AddComponent<AutoMoveLineTimeT<V>>();
    // The two variants differ in shape: a 3D fish has its animator on the root and its renderer at
    // "Fish/mesh", while a 2D fish carries both on a "Body" child.
    if constexpr (V::is3D) {
      auto* pose = SceneObject::Create("Fish");
      pose->transform()->SetParent(o->transform(), false);
      auto* mesh = SceneObject::Create("mesh");
      mesh->transform()->SetParent(pose->transform(), false);
      mesh->AddComponent<engine::MeshRenderer>();
    } else {
      auto* body = SceneObject::Create("Body");
      body->transform()->SetParent(o->transform(), false);
      body->AddComponent<engine::MeshRenderer>();
      body->AddComponent<engine::Animator>();
    }
    templates.push_back(o);
    return o;
  }

  void SetUp() override {
    poolObj = SceneObject::Create("Pool");
    pool = poolObj->AddComponent<engine::pool::SpawnPool>();
    poolObj->AddComponent<framework::PoolCtrl>();
    auto* mobj = SceneObject::Create("FishManager");
    mobj->SetActive(false);
    mgr = mobj->AddComponent<FishManagerT<V>>();
    mgr->FishData = BuiltInLines();
    mgr->fishGameEvent = [this](const engine::lua::ValueList& args) {
      // An event needs at least two arguments, the first a string, or at() and get() throw. A
      // string in second place is appended after a space, so ("a", "b") is stored as "a b"; a fish
      // is appended as its fishType, and other kinds leave the name alone.
      std::string e = std::get<std::string>(args.at(0).v);
      if (auto* s = std::get_if<std::string>(&args.at(1).v)) e += " " + *s;
      if (auto* o = std::get_if<engine::Ref<engine::Object>>(&args.at(1).v))
        e += " " + dynamic_cast<Fish*>(o->get())->fishType;
      events.push_back(e);
    };
    auto* holder = SceneObject::Create("fishHolder");
    holder->transform()->SetParent(mobj->transform(), false);
    mgr->fishHolder = holder->transform();
    auto* lineHolder = SceneObject::Create("fishLineHolder");
    mgr->fishLineHolder = lineHolder->transform();
    mgr->fishTemplate_c = {FishTemplate("c0"), FishTemplate("c1")};
    mgr->fishTemplate_e = {FishTemplate("e0")};
    mgr->fishTemplate_f = {FishTemplate("f0")};
    mgr->fishTemplate_g = {FishTemplate("g0")};
    auto* line = SceneObject::Create("FishLine");
    line->SetActive(false);
    line->AddComponent<DrawLineT<V>>();
    line->AddComponent<CreateFishT<V>>();
    mgr->FishLine = line;
    // Activation comes after the fields are set, so the manager's start-up sees the complete
    // field.
    mobj->SetActive(true);
    model = FishModelT<V>::Instance.get();
    // Gives road 501 at y = 0, 502 at y = 100 and 503 at y = 200.
    for (int r = 0; r < 3; ++r) model->fishlineMgr->InitFishLine(501 + r, ShortRoad(100.0f * float(r)));
  }

  void TearDown() override {
    // The manager holds a callback that writes to events, so it is destroyed while the fixture's
    // members still exist.
    engine::Object::DestroyImmediate(mgr->sceneObject());
  }

  int Live(SceneObject* tmpl) const {
    auto* p = pool->GetPrefabPool(tmpl->transform());
    // -1 means the template has no pool at all, which keeps a wrong set-up apart from an empty
    // pool.
    return p ? p->liveCount() : -1;
  }
  // Live fish of every pooled template, the baked clones included.
  int LiveFish() const {
    int n = 0;
    // Letters a to e are pooled by their baked clones, so asking for the original templates would
    // miss those fish; f and g are pooled by the template itself.
    for (char l : {'a', 'b', 'c', 'd', 'e'})
      for (auto& c : mgr->bakedClones(l)) n += Live(c.get());
    for (auto& t : mgr->fishTemplate_f) n += Live(t.get());
    for (auto& t : mgr->fishTemplate_g) n += Live(t.get());
    return n;
  }
  int LiveLines() const { return Live(mgr->FishLine.get()); }

  bool RegistryFinite() {
    bool ok = true;
    // One bad fish keeps ok false for the rest of the walk, and an empty reference counts as bad.
    // An empty registry gives true.
    mgr->FishList.ForEach([&](int32_t, const engine::Ref<Fish>& f) { ok = ok && f && Finite(f->transform()); });
    return ok;
  }
};

using Variants = ::testing::Types<Fish3D, Fish2D>;

}  // namespace fish::test
