// The message anchor above a fish on both fields: its height by fish type from the renderer's
// world box, one anchor per pooled object kept across reuse, below the fish in turn mode, and
// no anchor without a renderer or without the manager's anchor template; the speech bubble
// following it and showing its message.

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/renderer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "fish/field/fish_effects.h"
#include "tests/fish/field/manager_fixture.h"

namespace fish {
namespace {

using engine::SceneObject;

template <class V>
struct Anchor : test::Manager<V> {
  using Fish = FishOf<V>;
  std::unique_ptr<engine::Mesh> mesh = std::make_unique<engine::Mesh>();

  void SetUp() override {
    test::Manager<V>::SetUp();
    auto* msg = SceneObject::Create("FishMsg");
    msg->SetActive(false);
    this->mgr->FishMsg = msg;
    // A body 2 high, drawn at half scale: 1 high in the world.
    mesh->vertices = {{0, 0, 0}, {1, 2, 1}};
  }
  // A fish whose renderer shows the mesh; without one when `withRenderer` is false.
  Fish* Make(const char* type, int32_t index, bool withRenderer = true) {
    auto* o = SceneObject::Create("fish");
    o->transform()->set_localScale({0.5f, 0.5f, 0.5f});
    if constexpr (V::is3D) {
      auto* f = o->AddComponent<Fish>();
      if (withRenderer) {
        auto* body = SceneObject::Create("body");
        body->transform()->SetParent(o->transform(), false);
        auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
        r->sharedMesh = mesh.get();
        f->SkinmeshRenderer = r;
      }
      f->fishType = type;
      f->templateIndex = index;
      return f;
    } else {
      if (withRenderer) {
        auto* body = SceneObject::Create("Body");
        body->transform()->SetParent(o->transform(), false);
        body->AddComponent<engine::MeshFilter>()->sharedMesh = mesh.get();
        body->AddComponent<engine::MeshRenderer>();
      }
      auto* f = o->AddComponent<Fish>();
      f->fishType = type;
      f->templateIndex = index;
      return f;
    }
  }
};

TYPED_TEST_SUITE(Anchor, test::Variants);

TYPED_TEST(Anchor, HeightByTypeAndPlace) {
  struct Case {
    const char* type;
    int32_t index;
    float msgY;
  };
  // h = 1: the world box of the body.
  const std::vector<Case> cases = {
      {"a", 0, 100}, {"b", 3, 100}, {"c", 0, 70}, {"d", 0, 1.8f * 35}, {"e", 1, 1.8f * 35},
      {"f", 5, 500}, {"f", 4, 2.2f * 35}, {"h", 0, 300}, {"g", 0, 1}, {"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + std::to_string(c.index));
    auto* f = this->Make(c.type, c.index);
    f->InitMessagePos();
    SceneObject* a = f->messageAnchor();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(f->msgY(), c.msgY);
    EXPECT_EQ(a->transform()->parent(), f->transform());
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FLOAT_EQ(a->transform()->localPosition().y, c.msgY);
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 0);
  }
}

TYPED_TEST(Anchor, OneAnchorPerObjectBelowInTurnMode) {
  auto* f = this->Make("c", 0);
  f->InitMessagePos();
  SceneObject* first = f->messageAnchor();
  const int children = f->transform()->childCount();
  this->mgr->FishTurnMdoel = true;
  f->InitMessagePos();
  EXPECT_EQ(f->messageAnchor(), first);
  EXPECT_EQ(f->transform()->childCount(), children);
  EXPECT_FLOAT_EQ(first->transform()->localPosition().y, -70);
  // Reset for the pool keeps the anchor and its height.
  f->ResetFish();
  EXPECT_EQ(f->messageAnchor(), first);
  EXPECT_FLOAT_EQ(f->msgY(), 70);
}

TYPED_TEST(Anchor, NoRendererOrNoTemplateGivesNoAnchor) {
  auto* bare = this->Make("c", 0, false);
  bare->InitMessagePos();
  EXPECT_EQ(bare->messageAnchor(), nullptr);
  this->mgr->FishMsg = nullptr;
  auto* f = this->Make("c", 0);
  f->InitMessagePos();
  EXPECT_EQ(f->messageAnchor(), nullptr);
}

TYPED_TEST(Anchor, SpeechBubbleFollowsTheAnchor) {
  auto* holder = SceneObject::Create("FishHolder");
  auto* tmpl = SceneObject::Create("FishTalk");
  tmpl->SetActive(false);
  tmpl->transform()->set_localScale({0, 0, 0});
  tmpl->AddComponent<EF_FishTalk>();
  auto* f = this->Make("c", 0);
  // Without the bubble template: nothing shown.
  f->SetFishTalk("nobody", 1);
  EXPECT_FALSE(f->FishObj);
  this->mgr->FishTalk = tmpl;
  f->SetFishTalk("hello", 3);
  SceneObject* first = f->FishObj.get();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(f->messageAnchor(), nullptr);  // made on the way
  EXPECT_TRUE(first->activeSelf());
  EXPECT_EQ(first->transform()->parent(), holder->transform());
  auto* talk = first->GetComponent<EF_FishTalk>();
  EXPECT_EQ(talk->fishParent.get(), f->messageAnchor()->transform());
  EXPECT_FLOAT_EQ(talk->time, 3);
  // It grows to full size within about a second.
  EXPECT_TRUE(this->rt.StepUntil([&] { return first->transform()->localScale().x > 0.999f; }, 60));
  // A second bubble leaves the first; taking the fish out removes the newest.
  f->SetFishTalk("again", 3);
  engine::Ref<SceneObject> second(f->FishObj.get()), kept(first);
  EXPECT_NE(second.get(), first);
  f->DesFishOtherObj();
  this->rt.Step();
  EXPECT_FALSE(second.alive());
  EXPECT_TRUE(kept.alive());
}

TYPED_TEST(Anchor, SpeechBubbleShowsItsMessageInItsFirstTextField) {
  SceneObject::Create("FishHolder");
  auto* tmpl = SceneObject::Create("FishTalk");
  tmpl->SetActive(false);
  tmpl->AddComponent<EF_FishTalk>();
  // The bubble's look: a frame holding the label, then a caption; the label comes first.
  auto* frame = SceneObject::Create("Frame", std::make_unique<engine::ui::RectTransform>());
  frame->transform()->SetParent(tmpl->transform(), false);
  auto* label = SceneObject::Create("Label", std::make_unique<engine::ui::RectTransform>());
  label->transform()->SetParent(frame->transform(), false);
  label->AddComponent<engine::ui::Text>()->text = "...";
  auto* caption = SceneObject::Create("Caption", std::make_unique<engine::ui::RectTransform>());
  caption->transform()->SetParent(tmpl->transform(), false);
  caption->AddComponent<engine::ui::Text>()->text = "caption";
  this->mgr->FishTalk = tmpl;
  auto* f = this->Make("c", 0);
  auto texts = [](SceneObject* o) {
    std::vector<std::string> out;
    for (auto* t : o->GetComponentsInChildren<engine::ui::Text>(true)) out.push_back(t->text);
    return out;
  };
  f->SetFishTalk("hello", 3);
  SceneObject* first = f->FishObj.get();
  ASSERT_NE(first, nullptr);
  f->SetFishTalk("好久不见", 3);
  SceneObject* second = f->FishObj.get();
  ASSERT_NE(second, first);
  EXPECT_EQ(texts(first), (std::vector<std::string>{"hello", "caption"}));
  EXPECT_EQ(texts(second), (std::vector<std::string>{"好久不见", "caption"}));
  EXPECT_EQ(texts(tmpl), (std::vector<std::string>{"...", "caption"}));
  // The shown text is built into the bubble's mesh: one quad per character.
  this->rt.Step();
  EXPECT_EQ(first->GetComponentInChildren<engine::ui::Text>(true)->mesh().currentVertCount(), 5 * 4);
}

}  // namespace
}  // namespace fish
