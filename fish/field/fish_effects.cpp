#include "fish/field/fish_effects.h"

#include "engine/core/lua/core_lua.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/lua/bind.h"
#include "engine/tween/transform_tweens.h"
#include "fish/field/draw_line.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_movers.h"
#include "fish/field/skin_bake.h"

namespace fish {
namespace {
constexpr float kPopScale = 1.2f;
constexpr float kPopHalf = 0.3f;  // seconds to grow, and again to shrink back
constexpr float kBubbleZ = -5;
}  // namespace

// ---------------------------------------------------------------- EF_AutoRotate

void EF_AutoRotate::Update() {
  const float step = speed * engine::Runtime::Get().time().deltaTime();
  transform()->Rotate(FeichuanAni ? engine::Vector3(0, step, 0) : engine::Vector3(0, 0, step),
                      engine::Transform::Space::Self);
}

std::unique_ptr<engine::Component> EF_AutoRotate::Clone() const {
  auto c = std::make_unique<EF_AutoRotate>();
  c->speed = speed;
  c->FeichuanAni = FeichuanAni;
  return c;
}

// ---------------------------------------------------------------- EF_DstroySelf

void EF_DstroySelf::Start() { engine::Object::Destroy(sceneObject(), delay); }

void EF_DstroySelf::DestroyObjectNow() { engine::Object::Destroy(sceneObject()); }

bool EF_DstroySelf::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "DestroyNow") return false;
  DestroyObjectNow();
  return true;
}

std::unique_ptr<engine::Component> EF_DstroySelf::Clone() const {
  auto c = std::make_unique<EF_DstroySelf>();
  c->delay = delay;
  return c;
}

// ---------------------------------------------------------------- EF_FishTalk

void EF_FishTalk::Start() { Invoke("Destroyself", time); }

void EF_FishTalk::Update() {
  if (engine::Transform* anchor = fishParent.get()) {
    const engine::Vector3 p = anchor->position();
    transform()->set_position({p.x, p.y, kBubbleZ});
  }
}

void EF_FishTalk::Destroyself() {
  if (popping_) return;
  popping_ = true;
  engine::Ref<engine::SceneObject> self(sceneObject());
  engine::tween::TweenRef pop = engine::tween::ScaleTo(engine::tween::Manager::Current(), transform(),
                                                       engine::Vector3(kPopScale, kPopScale, kPopScale), kPopHalf);
  pop.SetLoops(2, engine::tween::LoopType::Yoyo).OnComplete([self] {
    if (self) engine::Object::Destroy(self.get());
  });
}

bool EF_FishTalk::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "Destroyself") return false;
  Destroyself();
  return true;
}

std::unique_ptr<engine::Component> EF_FishTalk::Clone() const {
  auto c = std::make_unique<EF_FishTalk>();
  c->fishParent = fishParent;
  c->time = time;
  return c;
}

// ---------------------------------------------------------------- EF_SetMeshRendererLayer

void EF_SetMeshRendererLayer::Awake() {
  skinnmeshRenderer.clear();
  meshRenderer.clear();
  for (auto* r : sceneObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>(false)) skinnmeshRenderer.push_back(r);
  for (auto* r : sceneObject()->GetComponentsInChildren<engine::MeshRenderer>(false)) meshRenderer.push_back(r);
  for (auto& r : skinnmeshRenderer)
    if (r) r->sortingOrder = LayerOrder;
  for (auto& r : meshRenderer)
    if (r) r->sortingOrder = LayerOrder;
}

std::unique_ptr<engine::Component> EF_SetMeshRendererLayer::Clone() const {
  auto c = std::make_unique<EF_SetMeshRendererLayer>();
  c->LayerOrder = LayerOrder;
  return c;
}

// ---------------------------------------------------------------- scene types

void RegisterFishSceneTypes(engine::lua::Registry& r) {
  using engine::core_lua::AsComponent;
  r.Class<EF_AutoRotate>("EF_AutoRotate")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_AutoRotate>())
      .Field("speed", &EF_AutoRotate::speed)
      .Field("FeichuanAni", &EF_AutoRotate::FeichuanAni);
  r.Class<EF_DstroySelf>("EF_DstroySelf")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_DstroySelf>())
      .Field("delay", &EF_DstroySelf::delay);
  r.Class<EF_FishTalk>("EF_FishTalk")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_FishTalk>())
      .Field("fishParent", &EF_FishTalk::fishParent)
      .Field("time", &EF_FishTalk::time);
  r.Class<EF_SetMeshRendererLayer>("EF_SetMeshRendererLayer")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_SetMeshRendererLayer>())
      .Field("LayerOrder", &EF_SetMeshRendererLayer::LayerOrder);
  r.Class<ByMeshSharing>("ByMeshSharing").Base<engine::Behaviour>().With(AsComponent<ByMeshSharing>());
  // The parts of a fish line object and of a fish template that a room's scene sets; their
  // state comes from the fish-out at run time, so they carry no scene values.
  r.Class<DrawLine>("DrawLine").Base<engine::Component>().With(AsComponent<DrawLine>());
  r.Class<DrawLine2D>("DrawLine2D").Base<engine::Component>().With(AsComponent<DrawLine2D>());
  r.Class<CreateFish>("CreateFish").Base<engine::Behaviour>().With(AsComponent<CreateFish>());
  r.Class<CreateFish2D>("CreateFish2D").Base<engine::Behaviour>().With(AsComponent<CreateFish2D>());
  r.Class<DrawLine_move>("DrawLine_move").Base<engine::Behaviour>().With(AsComponent<DrawLine_move>());
  r.Class<DrawLine_move2D>("DrawLine_move2D").Base<engine::Behaviour>().With(AsComponent<DrawLine_move2D>());
  r.Class<EF_AutoMoveLine_Time>("EF_AutoMoveLine_Time")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_AutoMoveLine_Time>());
  r.Class<EF_AutoMoveLine_Time2D>("EF_AutoMoveLine_Time2D")
      .Base<engine::Behaviour>()
      .With(AsComponent<EF_AutoMoveLine_Time2D>());
}

}  // namespace fish
