#pragma once
// FishAttr (3D) and FishAttr2D: the fish component on every fish template. It holds what the
// line spawner gives a fish, the hurt flash, the hit reaction count, death and the reset before
// the fish goes back to its pool. It never moves the fish; the movers do.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/render/renderer.h"
#include "fish/field/fish_attr_base.h"
#include "fish/field/fish_variant.h"

namespace fish {

// The flash tint of a hit, and the fade from red to white after it.
inline constexpr FishColor kHurtTint{249, 0, 0, 130};
FishColor HurtFade(float timerHurt);
// Height of the message anchor above a fish of this type whose renderer is `h` high.
float MessageHeight(const std::string& fishType, int32_t templateIndex, float h);

class FishAttr : public FishAttrBase {
 public:
  engine::Ref<engine::SceneObject> fishBody;
  engine::Ref<engine::SkinnedMeshRenderer> SkinmeshRenderer;
  std::vector<engine::Ref<engine::SceneObject>> BossEff;
  bool IsMeshBake = false;

  void TakeDamage(bool selfTake);
  void SetBlood();
  void PlayHit();
  void Die(int32_t uId, float removeTime = 1.5f);
  void ResetFish() override;
  void StopSwim() override;
  void RecoverSwim() override;
  void PlayFishAnimation(const std::string& order) override { lastOrder = order; }
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override;

  // The last animation request (the animation routine plays it).
  std::string lastOrder;

 protected:
  void Awake() override;
  void Update() override;

 private:
  engine::Renderer* FlashRenderer() const;
  void ResetFishRedstate();
};

class FishAttr2D : public FishAttrBase {
 public:
  void TakeDamage(bool selfTake = false);
  void SetBlood();
  void PlayHit();
  void Die(int32_t uId);
  void ResetFish() override;
  void StopSwim() override;
  void RecoverSwim() override;
  void PlayFishAnimation(const std::string& order) override { lastOrder = order; }
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override {
    for (auto& b : AllBox) b = engine::Remap(map, b);
  }

  std::string lastOrder;

 protected:
  void Awake() override;
  void Update() override;

 private:
  engine::Ref<engine::MeshRenderer> meshRender_;  // the renderer of child "Body"
};

template <class V>
using FishOf = std::conditional_t<V::is3D, FishAttr, FishAttr2D>;

}  // namespace fish
