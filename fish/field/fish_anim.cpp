// The fish's animation requests: each request runs a routine of its own on the fish component
// that switches the animator (or the legacy clip player) into the requested state for the
// length of the matching clip and then back. Requests are neither queued nor cancelled; every
// routine sets and clears only the flag of its own order. Routines end when the fish object is
// deactivated (its return to the pool).

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/tween/transform_tweens.h"
#include "fish/field/fish_attr.h"
#include "fish/field/fish_manager.h"

namespace fish {
namespace {

using engine::Wait;
namespace tw = engine::tween;

constexpr float kJumpUp = 0.3f;
constexpr float kJumpDown = 0.2f;

// The hop of a child: to (0, height, 0) in 0.3 s, then back to the origin in 0.2 s. `slot`, when
// given, holds the running stage so that the next hop can kill it.
void Hop(engine::Transform* child, float height, tw::TweenRef* slot, engine::Object* owner) {
  if (!child) return;
  tw::Manager& m = tw::Manager::Current();
  engine::Ref<engine::Transform> target(child);
  engine::Ref<engine::Object> keeper(owner);
  tw::TweenRef up = tw::MoveTo(m, child, {0, height, 0}, kJumpUp, tw::Space::Local);
  up.OnComplete([target, keeper, slot] {
    if (!target) return;
    tw::TweenRef down = tw::MoveTo(tw::Manager::Current(), target.get(), {0, 0, 0}, kJumpDown, tw::Space::Local);
    if (slot && keeper) *slot = down;
  });
  if (slot) *slot = up;
}

}  // namespace

float GetClipLength(const engine::Animator* animator, const std::string& clip) {
  if (!animator || clip.empty() || !animator->hasController()) return 0;
  for (const engine::AnimatorClip& c : animator->clips)
    if (c.name == clip) return c.length;
  return 0;
}

// ---------------------------------------------------------------- 3D

void FishAttr::PlayFishAnimation(const std::string& order) {
  if (IsDie) return;
  const bool known = order == "Laugh" || order == "Dead" || order == "Attack";
  const std::string mapped = known ? order : "Swim";
  if (mapped == "Laugh") SetBossEffects(true);
  StartPlayFishAnimation(mapped);
}

void FishAttr::StartPlayFishAnimation(const std::string& order) {
  // An inactive fish (pooled) has no routines to run; the request has no effect.
  if (!sceneObject() || !sceneObject()->activeInHierarchy()) return;
  StartRoutine(AnimationRoutine(order));
}

void FishAttr::SetAnimationSpeed(float speed) {
  if (engine::Animator* a = tAni.get()) a->speed = speed;
  if (engine::Animation* l = tAnima.get())
    for (engine::AnimationState& s : l->states) s.speed = speed;
}

void FishAttr::SetBossEffects(bool on) {
  for (auto& e : BossEff)
    if (e) e->SetActive(on);
}

void FishAttr::HitJump() {
  jump_.Kill();
  FishManager* m = FishManager::Instance.get();
  const float height = m && m->FishTurnMdoel ? -50.0f : 50.0f;
  Hop(transform()->Find("Fish"), height, &jump_, this);
}

engine::Routine FishAttr::AnimationRoutine(std::string order) {
  float duration = 0;
  if (tAni) {
    if (tAni->currentStateName() == "Dead") co_await Wait::NextFrame();
    if (order == "Dead" || order == "Laugh") {
      if (engine::Transform* mesh = transform()->Find("Fish/mesh")) {
        mesh->sceneObject()->SetActive(false);
        if (fishBody) fishBody->SetActive(true);
      }
      if (tAni) {
        tAni->SetBool(order, true);
        duration = GetClipLength(tAni.get(), ObjName + "_" + order);
      }
    } else if (order == "Attack") {
      if (tAni->currentStateName() == "Laugh") co_await Wait::NextFrame();
      HitJump();
    }
  } else if (tAnima) {
    if (order == "Attack" && tAnima->IsPlaying(ObjName + "_Laugh")) {
      co_await Wait::NextFrame();
    } else if (engine::AnimationState* clip = tAnima->GetState(ObjName + "_" + order)) {
      duration = clip->length;
      tAnima->Play(clip->name);
    }
  }
  co_await Wait::Seconds(duration);
  if (tAni) {
    tAni->SetBool(order, false);
    SetBossEffects(false);
  }
  if (tAnima) tAnima->Play(ObjName + "_Swim");
}

// ---------------------------------------------------------------- 2D

void FishAttr2D::PlayFishAnimation(const std::string& order) {
  if (IsDie) return;
  StartPlayFishAnimation(order == "die" || order == "hit" ? order : "run");
}

void FishAttr2D::StartPlayFishAnimation(const std::string& order) {
  if (!sceneObject() || !sceneObject()->activeInHierarchy()) return;
  StartRoutine(AnimationRoutine(order));
}

void FishAttr2D::SetAnimationSpeed(float speed) {
  if (tAni) tAni->speed = speed;
  if (tAni_Shadow) tAni_Shadow->speed = speed;
}

void FishAttr2D::SetBothBools(const std::string& name, bool on) {
  if (tAni) tAni->SetBool(name, on);
  if (tAni_Shadow) tAni_Shadow->SetBool(name, on);
}

engine::Routine FishAttr2D::AnimationRoutine(std::string order) {
  if (!tAni) co_return;
  if (tAni->currentStateName() == "die") co_await Wait::NextFrame();
  float duration = 0;
  if (order == "die" || order == "hit") {
    SetBothBools(order, true);
    duration = GetClipLength(tAni.get(), order);
  }
  if (order == "hit") {
    // The hop is 50 up in turn mode too; the shadow's running tweens are left alone.
    jump_.Kill();
    Hop(transform()->Find("Body"), 50, &jump_, this);
    Hop(transform()->Find("Shadow"), 50, nullptr, nullptr);
  }
  co_await Wait::Seconds(duration);
  if (tAni) SetBothBools(order, false);
}

}  // namespace fish
