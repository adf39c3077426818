#pragma once
// FishAttr (3D) and FishAttr2D: the fish component on every fish template. It holds what the
// line spawner gives a fish, the hurt flash, the hit reaction count, death and the reset before
// the fish goes back to its pool. It never moves the fish; the movers do.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/routine.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "fish/field/fish_attr_base.h"
#include "fish/field/fish_variant.h"

namespace fish {

// The flash tint of a hit, and the fade from red to white after it.
inline constexpr FishColor kHurtTint{249, 0, 0, 130};
FishColor HurtFade(float timerHurt);
// The length of the first clip of the animator's controller named `clip`; 0 without an
// animator, a controller, a name, or such a clip.
float GetClipLength(const engine::Animator* animator, const std::string& clip);
// Height of the message anchor above a fish of this type whose renderer is `h` high.
float MessageHeight(const std::string& fishType, int32_t templateIndex, float h);

class FishAttr : public FishAttrBase {
 public:
  engine::Ref<engine::SceneObject> fishBody;
  engine::Ref<engine::SkinnedMeshRenderer> SkinmeshRenderer;
  std::vector<engine::Ref<engine::SceneObject>> BossEff;
  bool IsMeshBake = false;
  engine::Ref<engine::Animator> tAni;     // the animator on the fish object, when it has one
  engine::Ref<engine::Animation> tAnima;  // else the legacy clip player
  engine::Ref<engine::res::Material> CallFishMaterial;  // scripts only

  // Makes the message anchor above the fish if it has none (from the manager's FishMsg, only
  // when the fish has its renderer) and places it: below the fish in turn mode.
  void InitMessagePos();
  // Shows a speech bubble (the manager's FishTalk) under "FishHolder" following the anchor for
  // `time` seconds. An earlier bubble of the fish stays.
  void SetFishTalk(const std::string& talkmessage, float time);
  void TakeDamage(bool selfTake);
  void SetBlood();
  void PlayHit();
  void Die(int32_t uId, float removeTime = 1.5f);
  void ResetFish() override;
  void StopSwim() override;
  void RecoverSwim() override;
  // "Swim", "Laugh", "Dead" or "Attack" (anything else is "Swim"); ignored once dead.
  void PlayFishAnimation(const std::string& order) override;
  void StartPlayFishAnimation(const std::string& order);
  void SetAnimationSpeed(float speed) override;
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  engine::Renderer* FlashRenderer() const;
  void ResetFishRedstate();
  engine::Routine AnimationRoutine(std::string order);
  void HitJump();
  void SetBossEffects(bool on);

  engine::tween::TweenRef jump_;  // the running stage of the hit jump of child "Fish"
};

class FishAttr2D : public FishAttrBase {
 public:
  void InitMessagePos();
  void SetFishTalk(const std::string& talkmessage, float time);
  void TakeDamage(bool selfTake = false);
  void SetBlood();
  void PlayHit();
  void Die(int32_t uId);
  void ResetFish() override;
  void StopSwim() override;
  void RecoverSwim() override;
  engine::Ref<engine::Animator> tAni;         // the animator of child "Body"
  engine::Ref<engine::Animator> tAni_Shadow;  // the animator of child "Shadow"
  // Kept for the scripts only; the 2D fish never use them.
  engine::Ref<engine::SkinnedMeshRenderer> SkinmeshRenderer;
  engine::Ref<engine::Animation> tAnima;
  bool IsMeshBake = false;

  // "run", "hit" or "die" (anything else is "run"); ignored once dead.
  void PlayFishAnimation(const std::string& order) override;
  void StartPlayFishAnimation(const std::string& order);
  void SetAnimationSpeed(float speed) override;
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override {
    for (auto& b : AllBox) b = engine::Remap(map, b);
    tAni = engine::Remap(map, tAni);
    tAni_Shadow = engine::Remap(map, tAni_Shadow);
    TargetTrans = engine::Remap(map, TargetTrans);
    SkinmeshRenderer = engine::Remap(map, SkinmeshRenderer);
    tAnima = engine::Remap(map, tAnima);
  }

 protected:
  void Awake() override;
  void Update() override;

 private:
  engine::Routine AnimationRoutine(std::string order);
  void SetBothBools(const std::string& name, bool on);

  engine::Ref<engine::MeshRenderer> meshRender_;  // the renderer of child "Body"
  engine::tween::TweenRef jump_;                  // the running stage of the hop of child "Body"
};

template <class V>
using FishOf = std::conditional_t<V::is3D, FishAttr, FishAttr2D>;

}  // namespace fish
