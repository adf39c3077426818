#pragma once
// Plays effect and animator templates for the scripts and tells them when a play has ended.
// Effects are instantiated afresh on every play and destroyed after their completion callback;
// animator templates are instantiated once per path and replayed. The waiting runs as routines
// on the application root object.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/meta/value.h"
#include "engine/render/particle_system.h"

namespace presentation {

class AnimatorManager : public engine::Object {
 public:
  using LuaCallback = engine::lua::LuaCallback;

  std::map<std::string, engine::Ref<engine::Animator>> animators;
  std::map<std::string, engine::Ref<engine::SceneObject>> playingEffects;

  // The shared manager (made on first use); scripts may replace it.
  static AnimatorManager* inst();
  static void set_inst(AnimatorManager* m);
  static AnimatorManager* New();

  // A top-level copy of the template at `path`; throws std::runtime_error when it cannot be
  // loaded. Defaults to the resource manager of the registry; tests set their own.
  std::function<engine::SceneObject*(const std::string& path)> loadTemplate;

  engine::SceneObject* LoadEffect(const std::string& path);
  engine::Transform* PlayEffect(const std::string& path, const LuaCallback& startCallback,
                                const LuaCallback& completeCallback, int sortingOrder);
  engine::Transform* PlayEffectKeepAlive(const std::string& path, const LuaCallback& startCallback,
                                         const LuaCallback& completeCallback, bool keepAlive, int sortingOrder);
  bool IsEffectActive(const std::string& path);
  engine::Animator* LoadAnimator(const std::string& path);
  engine::Transform* PlayAnimator(const std::string& path, const LuaCallback& startCallback,
                                  const LuaCallback& completeCallback);
  engine::Transform* PlayAnimator_Complete(const std::string& path, const LuaCallback& startCallback,
                                           const LuaCallback& completeCallback);
  // The polling routine, not started.
  engine::RoutineStep AnimatorIsComplete(engine::Animator* animator, const LuaCallback& completeCallback);
  void StopAnimator(const std::string& path);

  void AddAnimator(const std::string& key, engine::Animator* animator);
  void AddEffect(const std::string& key, engine::SceneObject* root);
  engine::Animator* GetAnimator(const std::string& key) const;
  engine::SceneObject* GetEffect(const std::string& key) const;

 private:
  engine::Transform* Play(const std::string& path, const LuaCallback& startCallback,
                          const LuaCallback& completeCallback, bool keepAlive, int sortingOrder, bool keepActive);
  engine::Animator* RequireAnimator(const std::string& path);
  engine::Transform* Restart(engine::Animator* a, const LuaCallback& startCallback);
  void StartOnRoot(engine::RoutineStep step, const char* name);
  // Calls a completion callback; an error is logged and false returned.
  static bool Complete(const LuaCallback& cb, engine::Object* arg, const std::string& path);
  engine::RoutineStep AllEffectCompleteCheck(const std::string& path,
                                             std::vector<engine::Ref<engine::ParticleSystem>> systems,
                                             engine::SceneObject* root, const LuaCallback& callback);
  engine::RoutineStep EffectCompleteCheck(const std::string& path, engine::SceneObject* root, float waitSecond,
                                          const LuaCallback& callback);
  engine::Ref<AnimatorManager> self() { return engine::Ref<AnimatorManager>(this); }
};

// On animator templates: hands the end of the animation (the "OnComplete" message of its last
// event) to the manager's action.
class AnimatorComplete : public engine::Behaviour {
 public:
  std::function<void()> onComplete;
  void OnComplete() {
    if (onComplete) onComplete();
  }
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void OnEnable() override;
};

// Hides its object `delay` seconds after it became active.
class ActiveSelf : public engine::Behaviour {
 public:
  float delay = 3;
  float Count_down = 0;

 protected:
  void Start() override { Count_down = 0; }
  void OnEnable() override { Count_down = 0; }
  void Update() override;
};

}  // namespace presentation
