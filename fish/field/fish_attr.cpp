/*
 * Carries a fish through hits, death, reset, stopping and talking, in a 3D and a 2D variant that
 * share the helpers at the top. TakeDamage starts a red tint and counts hits, and SetBlood, run
 * from Update while IsDie is false, fades the tint back to white. Enough hits lead to PlayHit,
 * which requests an animation. Die requests the death animation and hands the fish to its manager
 * for removal. The talk bubble is made from the manager's templates and follows an anchor that is
 * created on first need.
 */
#include "fish/field/fish_attr.h"

#include <random>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/text.h"
#include "fish/field/fish_effects.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_movers.h"

namespace fish {
namespace {

constexpr FishColor kWhite{255, 255, 255, 255};

int DrawReaction(int lo, int hi) {
  // One generator, seeded on first use, serves both variants; both bounds can be drawn.
  static std::minstd_rand rng{std::random_device{}()};
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

float FrameTime() { return engine::Runtime::Get().time().deltaTime(); }

template <class V>
void SetMoversMove(engine::Component& fish, bool move, bool needClock) {
  auto* clock = fish.GetComponent<AutoMoveLineTimeT<V>>();
  // Stopping requires the clock: without it the line mover is left running too. Resuming passes
  // needClock as false and sets whichever movers exist.
  if (needClock && !clock) return;
  if (clock) clock->move = move;
  if (auto* s = fish.GetComponent<DrawLineMoveT<V>>()) s->move = move;
}

bool OneOf(const std::string& t, std::string_view set) {
  // The set is a list of single letters, so "c" matches "cdefg" while "cd" or an empty type does
  // not.
  return t.size() == 1 && set.find(t[0]) != std::string_view::npos;
}

// The message anchor of a fish of variant V whose height comes from `renderer`.
template <class V>
void PlaceMessageAnchor(FishAttrBase& fish, const engine::Renderer* renderer, engine::Ref<engine::SceneObject>& anchor,
                        float& msgY) {
  auto* mgr = FishManagerT<V>::Instance.get();
  // The anchor is made once, and msgY is computed only then; later calls just place it again.
  // Without a renderer or a template there is no anchor, and the talk bubble gets no parent to
  // follow.
  if (!anchor && renderer && mgr && mgr->FishMsg) {
    msgY = MessageHeight(fish.fishType, fish.templateIndex, engine::WorldBoundsSize(*renderer).y);
    engine::SceneObject* a = engine::SceneObject::Instantiate(mgr->FishMsg.get());
    a->SetActive(true);
    a->transform()->SetParent(fish.transform(), false);
    a->transform()->set_localRotation(engine::Quaternion::identity());
    a->transform()->set_localScale({1, 1, 1});
    anchor = a;
  }
  // Turn mode mirrors the height, so 300 becomes -300. This runs for an existing anchor as well,
  // which lets a repeated call pick up a changed mode.
  if (anchor) anchor->transform()->set_localPosition({0, mgr && mgr->FishTurnMdoel ? -msgY : msgY, 0});
}

template <class V>
void ShowTalk(FishAttrBase& fish, const std::string& message, float time, engine::SceneObject* anchor) {
  auto* mgr = FishManagerT<V>::Instance.get();
  if (!mgr || !mgr->FishTalk) {
    engine::Log::Warning("SetFishTalk: the fish manager has no FishTalk template");
    return;
  }
  engine::SceneObject* bubble = engine::SceneObject::Instantiate(mgr->FishTalk.get());
  // FishObj refers to the latest bubble only; an earlier one is not destroyed here.
  fish.FishObj = bubble;
  bubble->SetActive(true);
  engine::SceneObject* holder = engine::SceneObject::Find("FishHolder");
  if (!holder) engine::Log::Warning("SetFishTalk: there is no FishHolder; the bubble stays at the top");
  engine::Transform* t = bubble->transform();
  t->SetParent(holder ? holder->transform() : nullptr, false);
  t->set_localPosition({0, 0, 0});
  t->set_localEulerAngles(mgr->FishTurnMdoel ? engine::Vector3{-180, -180, 0} : engine::Vector3{0, 0, 0});
  engine::tween::ScaleTo(engine::tween::Manager::Current(), t, {1, 1, 1}, 1.0f);
  if (auto* talk = bubble->GetComponent<EF_FishTalk>()) {
    if (anchor) talk->fishParent = anchor->transform();
    talk->time = time;
  }
  if (auto* text = bubble->GetComponentInChildren<engine::ui::Text>(true)) text->set_text(message);
}

}  // namespace

void FishAttr::SetFishTalk(const std::string& talkmessage, float time) {
  if (!mes_pos_) InitMessagePos();
  ShowTalk<Fish3D>(*this, talkmessage, time, mes_pos_.get());
}
void FishAttr2D::SetFishTalk(const std::string& talkmessage, float time) {
  if (!mes_pos_) InitMessagePos();
  ShowTalk<Fish2D>(*this, talkmessage, time, mes_pos_.get());
}

void FishAttr::InitMessagePos() { PlaceMessageAnchor<Fish3D>(*this, SkinmeshRenderer.get(), mes_pos_, msg_y_); }
void FishAttr2D::InitMessagePos() { PlaceMessageAnchor<Fish2D>(*this, meshRender_.get(), mes_pos_, msg_y_); }

FishColor HurtFade(float timerHurt) {
  // The clamp keeps the product within a byte, and the cast truncates: 0.5 gives 127. From 1
  // second on the result is exactly white, which the 3D SetBlood relies on to end the flash.
  float f = timerHurt < 0 ? 0 : (timerHurt > 1 ? 1 : timerHurt);
  auto gb = static_cast<uint8_t>(255.0f * f);
  return {255, gb, gb, 255};
}

// Converts a renderer height into the anchor's local height by fish type. Type "c" with h = 2
// gives (2 + 1) * 35 = 105; type "f" gives 500 for template 5 and 112 otherwise. Types not listed
// get h unchanged.
float MessageHeight(const std::string& t, int32_t templateIndex, float h) {
  if (t == "a" || t == "b") return (h + 1) * 50;
  if (t == "c") return (h + 1) * 35;
  if (t == "d" || t == "e") return (h + 0.8f) * 35;
  if (t == "f") return templateIndex == 5 ? 500.0f : (h + 1.2f) * 35;
  if (t == "h") return 300;
  return h;
}

// fishType is left for the variants to clear, since the 3D reset still reads it after this call.
void FishAttrBase::ResetFish() {
  IsTarget = false;
  is_hit_ = 0;
  is_take_damage_ = false;
  timer_hurt_ = 0;
  fishTime = 0;
  rewards.clear();
  fishId = seatId = templateIndex = fishLineIndex = 0;
  fishLaughTime = delayTime = fishBlood = 0;
}

void FishAttrBase::SetFishWikiStatus(int32_t layer) {
  sceneObject()->set_layer(layer);
  for (auto* t : sceneObject()->GetComponentsInChildren<engine::Transform>()) t->sceneObject()->set_layer(layer);
  SetBoxes(false);
}

// ---------------------------------------------------------------- 3D

std::unique_ptr<engine::Component> FishAttr::Clone() const {
  auto c = std::make_unique<FishAttr>();
  CopyFieldsTo(*c);
  c->fishBody = fishBody;
  c->SkinmeshRenderer = SkinmeshRenderer;
  c->BossEff = BossEff;
  c->IsMeshBake = IsMeshBake;
  c->tAni = tAni;
  c->tAnima = tAnima;
  c->CallFishMaterial = CallFishMaterial;
  return c;
}

// Clone copies references that still point at the source's objects; this redirects them through
// the map to their counterparts.
void FishAttr::RemapReferences(const engine::ReferenceMap& map) {
  for (auto& b : AllBox) b = engine::Remap(map, b);
  fishBody = engine::Remap(map, fishBody);
  SkinmeshRenderer = engine::Remap(map, SkinmeshRenderer);
  for (auto& e : BossEff) e = engine::Remap(map, e);
  tAni = engine::Remap(map, tAni);
  tAnima = engine::Remap(map, tAnima);
  TargetTrans = engine::Remap(map, TargetTrans);
}

void FishAttr::Awake() {
  tAni = GetComponent<engine::Animator>();
  // The legacy Animation is looked up only when there is no Animator, first on this object and
  // then below it. AnimationRoutine prefers the Animator in the same way.
  if (!tAni) {
    tAnima = GetComponent<engine::Animation>();
    if (!tAnima) {
      engine::Log::Info("没有获取到Animator，到子对象身上寻找Animation");
      tAnima = sceneObject()->GetComponentInChildren<engine::Animation>(true);
    }
  }
  if (fishBody && !SkinmeshRenderer) SkinmeshRenderer = fishBody->GetComponent<engine::SkinnedMeshRenderer>();
  IsDie = false;
}

void FishAttr::Update() {
  if (!IsDie) SetBlood();
}

// Prefers the plain mesh child over the skinned renderer. The callers here use the result only to
// learn whether the fish has something to tint.
engine::Renderer* FishAttr::FlashRenderer() const {
  if (engine::Transform* mesh = transform()->Find("Fish/mesh"))
    if (auto* r = mesh->sceneObject()->GetComponent<engine::MeshRenderer>()) return r;
  return SkinmeshRenderer.get();
}

void FishAttr::TakeDamage(bool selfTake) {
  if (!(selfTake && OneOf(fishType, "cdefgh"))) return;
  is_take_damage_ = true;
  // A hit during a fade starts the fade again from full tint.
  timer_hurt_ = 0;
  if (FlashRenderer()) hurt_color_ = kHurtTint;
  ++is_hit_;
  // The threshold is drawn anew for each hit. The reaction cannot come before hit 31 and is
  // certain by hit 100, since the highest draw is 99.
  if (DrawReaction(30, 99) < is_hit_) {
    is_hit_ = 0;
    PlayHit();
  }
}

void FishAttr::SetBlood() {
  if (!is_take_damage_ || !FlashRenderer()) return;
  // White is tested before time advances, so the flag drops on the update after the fade has
  // reached white.
  if (hurt_color_ == kWhite) {
    is_take_damage_ = false;
    return;
  }
  timer_hurt_ += FrameTime();
  hurt_color_ = HurtFade(timer_hurt_);
}

void FishAttr::PlayHit() {
  if (OneOf(fishType, "cdefg")) PlayFishAnimation("Attack");
}

void FishAttr::Die(int32_t, float removeTime) {
  // The request must come before IsDie is set, because PlayFishAnimation ignores a dead fish. A
  // repeated call plays nothing new but still asks for removal.
  if (!IsDie) PlayFishAnimation("Dead");
  IsDie = true;
  for (auto& e : BossEff)
    if (e) e->SetActive(false);
  if (auto* m = FishManager::Instance.get()) m->removeFish(this, removeTime);
}

void FishAttr::ResetFishRedstate() {
  if (OneOf(fishType, "cdefgh") && FlashRenderer()) hurt_color_ = kWhite;
}

void FishAttr::ResetFish() {
  FishAttrBase::ResetFish();
  // Must run before fishType is cleared: the type decides whether the tint is reset.
  ResetFishRedstate();
  fishType.clear();
}

void FishAttr::StopSwim() {
  SetAnimationSpeed(0);
  SetMoversMove<Fish3D>(*this, false, true);
}

void FishAttr::RecoverSwim() {
  SetMoversMove<Fish3D>(*this, true, false);
  SetAnimationSpeed(1);
}

// ---------------------------------------------------------------- 2D

std::unique_ptr<engine::Component> FishAttr2D::Clone() const {
  auto c = std::make_unique<FishAttr2D>();
  CopyFieldsTo(*c);
  c->tAni = tAni;
  c->tAni_Shadow = tAni_Shadow;
  c->SkinmeshRenderer = SkinmeshRenderer;
  c->tAnima = tAnima;
  c->IsMeshBake = IsMeshBake;
  return c;
}

void FishAttr2D::Awake() {
  // Both children are optional. Without a Body there is no renderer, so TakeDamage still counts
  // hits but no tint is set or faded.
  if (engine::Transform* body = transform()->Find("Body")) {
    tAni = body->sceneObject()->GetComponent<engine::Animator>();
    meshRender_ = body->sceneObject()->GetComponent<engine::MeshRenderer>();
  }
  if (engine::Transform* shadow = transform()->Find("Shadow"))
    tAni_Shadow = shadow->sceneObject()->GetComponent<engine::Animator>();
  IsDie = false;
}

void FishAttr2D::Update() {
  if (!IsDie) SetBlood();
}

// Ignores the flag and the fish type, unlike the 3D variant. Draws of 10 to 19 put the reaction
// between hit 11 and hit 20.
void FishAttr2D::TakeDamage(bool) {
  is_take_damage_ = true;
  timer_hurt_ = 0;
  if (meshRender_) hurt_color_ = kHurtTint;
  ++is_hit_;
  if (DrawReaction(10, 19) < is_hit_) {
    is_hit_ = 0;
    PlayHit();
  }
}

void FishAttr2D::SetBlood() {
  if (!is_take_damage_ || !meshRender_) return;
  // Ends by time instead of by colour. A step from 0.9 to 1.1 is clamped to white, and the next
  // update clears the flag.
  if (timer_hurt_ < 1.0f) {
    timer_hurt_ += FrameTime();
    hurt_color_ = HurtFade(timer_hurt_);
  } else {
    is_take_damage_ = false;
  }
}

void FishAttr2D::PlayHit() { PlayFishAnimation("hit"); }

void FishAttr2D::Die(int32_t) {
  PlayFishAnimation("die");
  if (auto* m = FishManager2D::Instance.get()) m->removeFish(this, 1.5f);
}

void FishAttr2D::ResetFish() {
  FishAttrBase::ResetFish();
  if (meshRender_) hurt_color_ = kWhite;
  fishType.clear();
}

void FishAttr2D::StopSwim() {
  SetAnimationSpeed(0);
  SetMoversMove<Fish2D>(*this, false, true);
}

void FishAttr2D::RecoverSwim() {
  // Movers without a clock are resumed too, whereas StopSwim leaves them moving and only freezes
  // the animation.
  SetMoversMove<Fish2D>(*this, true, false);
  SetAnimationSpeed(1);
}

}  // namespace fish
