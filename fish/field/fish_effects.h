#pragma once
// Small components of the fish field's effect and bubble templates: a constant spin, a timed
// self-destruction, the speech bubble that follows a fish's message anchor and pops, and one
// sorting order for the 3D renderers below an object. Their settings come with the templates.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"

namespace engine::lua {
class Registry;
}

namespace fish {

// Spins its object by `speed` degrees per second about its own forward axis, or about its own
// up axis when `FeichuanAni` is set.
class EF_AutoRotate : public engine::Behaviour {
 public:
  float speed = 10;
  bool FeichuanAni = false;
  std::unique_ptr<engine::Component> Clone() const override;

 protected:
  void Update() override;
};

// Destroys its object `delay` seconds after its first frame; the message "DestroyNow" (an
// animation event, say) destroys it at once.
class EF_DstroySelf : public engine::Behaviour {
 public:
  float delay = 1;
  void DestroyObjectNow();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;
  std::unique_ptr<engine::Component> Clone() const override;

 protected:
  void Start() override;
};

// A speech bubble: sits at the anchor's x and y at z -5 every frame, shows `time` seconds, then
// grows to 1.2 and back in 0.6 s and destroys itself. A gone anchor leaves it where it was.
class EF_FishTalk : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> fishParent;
  float time = 0;
  // The pop: runs by name after `time` seconds.
  void Destroyself();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;
  std::unique_ptr<engine::Component> Clone() const override;
  void RemapReferences(const engine::ReferenceMap& map) override { fishParent = engine::Remap(map, fishParent); }

 protected:
  void Start() override;
  void Update() override;

 private:
  bool popping_ = false;
};

// When it wakes: every skinned-mesh and mesh renderer on its object and its active descendants
// gets the sorting order `LayerOrder`; renderers added later keep their own.
class EF_SetMeshRendererLayer : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::MeshRenderer>> meshRenderer;
  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skinnmeshRenderer;
  int LayerOrder = 0;
  std::unique_ptr<engine::Component> Clone() const override;

 protected:
  void Awake() override;
};

// The effect components, the mesh-sharing master, the fish line object's sampler and spawner
// and a fish's movers, for scene files (not exported to scripts).
void RegisterFishSceneTypes(engine::lua::Registry& r);

}  // namespace fish
