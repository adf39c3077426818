// Util's scene helpers on a small tree of objects, frame by frame.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/ui/controls.h"
#include "framework/util_scene/util_scene.h"

using namespace framework;
using engine::SceneObject;

namespace {

struct UtilScene : ::testing::Test {
  engine::TestRuntime rt;
  SceneObject *root, *a, *b, *leaf;
  void SetUp() override {
    root = SceneObject::Create("root");
    a = SceneObject::Create("a");
    b = SceneObject::Create("b");
    leaf = SceneObject::Create("leaf");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(b->transform());
  }
  void TearDown() override {
    engine::Object::DestroyImmediate(root);
    rt.Step();
  }
};

TEST_F(UtilScene, ChildAndPeerFindByPath) {
  EXPECT_EQ(Util::Child(root, "b/leaf"), leaf);
  EXPECT_EQ(Util::Child(root->transform(), "a"), a);
  EXPECT_EQ(Util::Child(root, "none"), nullptr);
  EXPECT_EQ(Util::Child(nullptr, "a"), nullptr);
  EXPECT_EQ(Util::Peer(a, "b/leaf"), leaf);
  EXPECT_EQ(Util::Peer(a->transform(), "a"), a);
  EXPECT_EQ(Util::Peer(a, "nothing"), nullptr);
  EXPECT_THROW(Util::Peer(root, "a"), std::runtime_error);
}

TEST_F(UtilScene, ClearChildNowOrAtTheEndOfTheFrame) {
  Util::ClearChild(nullptr, true);
  Util::ClearChild(b->transform(), false);
  EXPECT_EQ(b->transform()->childCount(), 1);  // still there until the frame ends
  rt.Step();
  EXPECT_EQ(b->transform()->childCount(), 0);
  Util::ClearChild(root->transform(), true);
  EXPECT_EQ(root->transform()->childCount(), 0);
}

TEST_F(UtilScene, EngineObjectTestsAndComponentHelpers) {
  using engine::lua::Value;
  auto* button = a->AddComponent<engine::ui::Button>();
  EXPECT_TRUE(Util::IsEngineObject(Value(static_cast<engine::Object*>(a))));
  EXPECT_FALSE(Util::IsEngineObject(Value(static_cast<engine::Object*>(button))));
  EXPECT_FALSE(Util::IsEngineObject(Value()));
  EXPECT_TRUE(Util::UObjectDestroyed(Value()));
  EXPECT_FALSE(Util::UObjectDestroyed(Value(static_cast<engine::Object*>(a))));
  EXPECT_FALSE(Util::UObjectDestroyed(Value(3)));

  auto* fresh = Util::Add<engine::ui::Button>(a);
  EXPECT_NE(fresh, button);
  EXPECT_EQ(a->GetComponents<engine::ui::Button>().size(), 1u);
  EXPECT_EQ(Util::Add<engine::ui::Button>(nullptr), nullptr);
  EXPECT_EQ(Util::Get<engine::ui::Button>(root, "a"), fresh);
  EXPECT_EQ(Util::Get<engine::ui::Button>(root, "none"), nullptr);
  EXPECT_EQ(Util::Get<engine::ui::Button>(static_cast<engine::Component*>(root->transform()), "a"), fresh);
  EXPECT_THROW(Util::Get<engine::ui::Button>(static_cast<engine::Component*>(root->transform()), "none"),
               std::runtime_error);

  engine::Ref<engine::Object> gone(b);
  engine::Object::DestroyImmediate(b);
  EXPECT_TRUE(Util::UObjectDestroyed(Value(gone)));
  EXPECT_FALSE(Util::IsEngineObject(Value(gone)));
}

}  // namespace
