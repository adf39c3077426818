// Shared skinned-mesh baking: the masters' level of detail, a clone drawing the master's mesh
// and material, the baked meshes' user counts going up with every copy and down with every
// destroyed one (freed at zero, also after the master is gone), and the 3D manager's set-up.

#include "fish/field/skin_bake.h"

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/io/preference_store.h"
#include "engine/pool/spawn_pool.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_manager.h"
#include "framework/pool/pool_ctrl.h"

namespace fish {
namespace {

using engine::SceneObject;

SceneObject* Child(SceneObject* parent, const char* name) {
  auto* c = SceneObject::Create(name);
  c->transform()->SetParent(parent->transform(), false);
  return c;
}

// A master whose skinned renderer sits on an object named `kind`, with a level-of-detail
// component when asked.
ByMeshSharing* Master(SceneObject* parent, const char* kind, bool lod) {
  auto* o = Child(parent, "Master");
  auto* body = Child(o, kind);
  auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
  if (lod) body->AddComponent<engine::LODGroup>();
  auto* m = o->AddComponent<ByMeshSharing>();
  m->skinnedMeshRenderer = r;
  return m;
}

// A 3D fish template with its "Fish/mesh" child.
SceneObject* FishObject(const char* name) {
  auto* o = SceneObject::Create(name);
  o->SetActive(false);
  o->AddComponent<engine::Animator>();
  o->AddComponent<FishAttr>();
  Child(Child(o, "Fish"), "mesh");
  return o;
}

struct SkinBake : ::testing::Test {
  engine::TestRuntime rt;
  SceneObject* root = SceneObject::Create("Root");
  void TearDown() override { engine::PreferenceStore::Global().DeleteKey("BestQuality"); }
};

TEST_F(SkinBake, LevelOfDetailFollowsTheQualityPreference) {
  struct Case {
    const char* pref;  // null: no such key
    int level;
  };
  for (const Case& c : {Case{nullptr, 1}, Case{"on", 1}, Case{"ON", 1}, Case{"", 1}, Case{"On", 0}}) {
    if (c.pref) engine::PreferenceStore::Global().SetString("BestQuality", c.pref);
    else engine::PreferenceStore::Global().DeleteKey("BestQuality");
    ByMeshSharing* m = Master(root, "k", true);
    m->InitMeshSharing();
    ASSERT_TRUE(m->switcher);
    EXPECT_EQ(m->switcher->forcedLOD(), c.level) << (c.pref ? c.pref : "(none)");
  }
  ByMeshSharing* m = Master(root, "k", true);
  m->InitMeshSharing();
  for (auto [lod, level] : {std::pair{0, -1}, {1, 0}, {2, 1}, {-3, -1}}) {
    m->SetLOD(lod);
    EXPECT_EQ(m->switcher->forcedLOD(), level) << lod;
  }
  // Without a level-of-detail component the rest of the set-up still runs.
  ByMeshSharing* bare = Master(root, "k", false);
  bare->InitMeshSharing();
  EXPECT_FALSE(bare->switcher);
  EXPECT_TRUE(bare->meshForArray && bare->matForArray);
  bare->SetLOD(2);
  // No renderer at all: a mesh that nothing fills, and a frame that does nothing.
  auto* none = Child(root, "None")->AddComponent<ByMeshSharing>();
  none->InitMeshSharing();
  rt.Step();
  EXPECT_TRUE(none->meshForArray);
}

TEST_F(SkinBake, ClonesShareTheBakedMeshAndItsCountFollowsThem) {
  ByMeshSharing* m = Master(root, "c0", false);
  auto source = std::make_unique<engine::Mesh>();
  source->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  source->triangles = {0, 1, 2};
  m->skinnedMeshRenderer->sharedMesh = source.get();
  auto cache = SkinBakeCache::Create();
  m->UseCache(cache);
  m->InitMeshSharing();
  const uint64_t id = m->bakedMeshId();
  EXPECT_EQ(cache->users(id), 1);

  SceneObject* clone = FishObject("c0");
  // A renderer the template already has keeps its shadow settings.
  engine::SceneObject* meshObj = clone->transform()->Find("Fish/mesh")->sceneObject();
  auto* own = meshObj->AddComponent<engine::MeshRenderer>();
  m->InitInstance(clone->GetComponent<FishAttr>());
  EXPECT_TRUE(clone->GetComponent<FishAttr>()->IsMeshBake);
  EXPECT_TRUE(own->castShadows && own->receiveShadows);
  EXPECT_EQ(own->sharedMaterial.get(), m->matForArray.get());
  EXPECT_EQ(meshObj->GetComponent<engine::MeshFilter>()->sharedMesh.get(), m->meshForArray.get());
  EXPECT_EQ(cache->users(id), 2);
  // A renderer added by the binding casts and receives no shadows.
  SceneObject* bare = FishObject("c0");
  m->InitInstance(bare->GetComponent<FishAttr>());
  auto* added = bare->transform()->Find("Fish/mesh")->sceneObject()->GetComponent<engine::MeshRenderer>();
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->castShadows || added->receiveShadows);
  EXPECT_EQ(cache->users(id), 3);

  // Copies of a bound clone (the pool's fish) draw the same mesh and count.
  std::vector<SceneObject*> copies;
  for (int i = 0; i < 3; ++i) copies.push_back(SceneObject::Instantiate(clone, nullptr));
  EXPECT_EQ(cache->users(id), 6);
  for (SceneObject* c : copies)
    EXPECT_EQ(c->transform()->Find("Fish/mesh")->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh.get(),
              m->meshForArray.get());
  // Every frame the master bakes, so every copy shows the same pose.
  rt.Step();
  EXPECT_EQ(m->meshForArray->vertices.size(), 3u);
  source->vertices[1] = {2, 0, 0};
  rt.Step();
  EXPECT_EQ(copies[0]->transform()->Find("Fish/mesh")->sceneObject()->GetComponent<engine::MeshFilter>()
                ->sharedMesh->vertices[1].x, 2);

  engine::Object::Destroy(copies[0]);
  engine::Object::Destroy(copies[1]);
  rt.Step();
  EXPECT_EQ(cache->users(id), 4);
  // The master goes: its clones keep drawing the last pose.
  engine::Ref<engine::Mesh> baked = m->meshForArray;
  engine::Object::Destroy(m->sceneObject());
  rt.Step();
  EXPECT_EQ(cache->users(id), 3);
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked->vertices.size(), 3u);
  // The last user gone: freed.
  for (SceneObject* o : {copies[2], clone, bare}) engine::Object::Destroy(o);
  rt.Step();
  EXPECT_EQ(cache->users(id), 0);
  EXPECT_EQ(cache->size(), 0u);
  EXPECT_FALSE(baked);

  // Bad input: no fish, a fish without "Fish/mesh".
  ByMeshSharing* m2 = Master(root, "c1", false);
  m2->InitMeshSharing();
  EXPECT_THROW(m2->InitInstance(nullptr), std::invalid_argument);
  auto* flat = SceneObject::Create("c1");
  flat->SetActive(false);
  auto* flatFish = flat->AddComponent<FishAttr>();
  EXPECT_THROW(m2->InitInstance(flatFish), std::invalid_argument);
  EXPECT_FALSE(flatFish->IsMeshBake);
}

TEST_F(SkinBake, ManagerBindsBakedClonesByNameInChildOrder) {
  auto* poolObj = SceneObject::Create("Pool");
  poolObj->AddComponent<engine::pool::SpawnPool>();
  poolObj->AddComponent<framework::PoolCtrl>();
  auto* mobj = SceneObject::Create("FishManager");
  mobj->SetActive(false);
  auto* mgr = mobj->AddComponent<FishManager>();
  Child(mobj, "fishHolder");  // a child without a master is passed over
  ByMeshSharing* first = Master(mobj, "c0", false);
  ByMeshSharing* second = Master(mobj, "c0", false);  // the same kind twice: the later one stays
  Master(mobj, "e0", false);
  mgr->fishTemplate_c = {FishObject("c0"), FishObject("c9")};
  mobj->SetActive(true);
  ASSERT_EQ(mgr->FishMeshList.size(), 3u);
  EXPECT_EQ(mgr->FishMeshList[0].get(), first);
  const auto& clones = mgr->bakedClones('c');
  ASSERT_EQ(clones.size(), 2u);
  auto* bound = clones[0]->GetComponent<FishAttr>();
  EXPECT_TRUE(bound->IsMeshBake);
  auto* filter = clones[0]->transform()->Find("Fish/mesh")->sceneObject()->GetComponent<engine::MeshFilter>();
  EXPECT_EQ(filter->sharedMesh.get(), second->meshForArray.get());
  EXPECT_NE(first->meshForArray.get(), second->meshForArray.get());
  // No master of that name: the clone keeps its own body.
  EXPECT_FALSE(clones[1]->GetComponent<FishAttr>()->IsMeshBake);
  // A pooled fish of the bound kind draws the shared mesh too.
  engine::Transform* fish = framework::PoolCtrl::Instance->spawner->Spawn(clones[0]->transform());
  ASSERT_TRUE(fish);
  EXPECT_EQ(fish->Find("Fish/mesh")->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh.get(),
            second->meshForArray.get());
  engine::Object::DestroyImmediate(mobj);
  engine::Object::DestroyImmediate(poolObj);
}

}  // namespace
}  // namespace fish
