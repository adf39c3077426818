/*
 * Loads effect and animator templates by path, shows them and tells script callbacks when they
 * start and finish. Effects go through Play, which registers the object in playingEffects and,
 * unless it is kept alive, starts a routine that activates it, waits for its end, runs the
 * completion callback and then destroys it. Animators are cached in animators and reused:
 * RequireAnimator makes them transparent, Restart plays them and restores the alpha a frame later.
 * The routines run on the application root object, which must exist first, and they hold handles
 * because scene objects can vanish between two steps.
 */
#include "presentation/effects/animator_manager.h"

#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "engine/ui/canvas.h"
#include "framework/core/lua_helper.h"
#include "framework/resource/resource_loads.h"
#include "framework/startup/main_root.h"
#include "presentation/sorting.h"

namespace presentation {

using engine::Ref;
using engine::SceneObject;
using engine::Wait;

namespace {

std::unique_ptr<AnimatorManager>& Shared() {
  static std::unique_ptr<AnimatorManager> shared;
  return shared;
}
// Not owned: whoever calls set_inst keeps the manager alive while it is set. Null brings the
// shared one back.
AnimatorManager* replaced = nullptr;

// Gives null when the resource manager is of another type or the loaded object is no Transform;
// LoadEffect turns that into an exception.
SceneObject* FromResources(const std::string& path) {
  auto* loads = dynamic_cast<framework::ResourceLoads*>(framework::LuaHelper::GetResManager());
  engine::Object* made = loads ? loads->LoadTemplate(path) : nullptr;
  auto* t = dynamic_cast<engine::Transform*>(made);
  return t ? t->sceneObject() : nullptr;
}

// Input is switched off just on a group created here. A group that the template brings along keeps
// its own settings.
engine::ui::CanvasGroup* QuietGroup(SceneObject* o) {
  auto* g = o->GetComponent<engine::ui::CanvasGroup>();
  if (!g) {
    g = o->AddComponent<engine::ui::CanvasGroup>();
    g->blocksRaycasts = false;
    g->interactable = false;
  }
  return g;
}

}  // namespace

AnimatorManager* AnimatorManager::inst() {
  if (replaced) return replaced;
  if (!Shared()) Shared() = std::make_unique<AnimatorManager>();
  return Shared().get();
}

void AnimatorManager::set_inst(AnimatorManager* m) { replaced = m; }

AnimatorManager* AnimatorManager::New() {
  // Script-made managers live as long as the program, like the shared one.
  static std::vector<std::unique_ptr<AnimatorManager>> made;
  // Each manager has its own allocation, so pointers returned earlier stay valid when the vector
  // grows.
  made.push_back(std::make_unique<AnimatorManager>());
  return made.back().get();
}

// A set loadTemplate replaces the resource manager as the source. Failure throws, so callers use
// the result without a null check.
SceneObject* AnimatorManager::LoadEffect(const std::string& path) {
  SceneObject* o = loadTemplate ? loadTemplate(path) : FromResources(path);
  if (!o) throw std::runtime_error("effect template \"" + path + "\" could not be loaded");
  o->transform()->SetParent(nullptr, true);
  return o;
}

void AnimatorManager::StartOnRoot(engine::RoutineStep step, const char* name) {
  framework::Main* root = framework::Main::inst;
  if (!root) throw std::runtime_error("no application root object to run the effect routines on");
  root->StartRoutine(std::move(step), name);
}

// Contains a script failure: the exception is logged with the path and the calling routine carries
// on to its cleanup.
bool AnimatorManager::Complete(const LuaCallback& cb, engine::Object* arg, const std::string& path) {
  try {
    cb.Call(engine::lua::Value(arg));
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error("effect \"" + path + "\" completion callback: " + e.what());
    return false;
  }
}

// With keepActive the root keeps its active state and gets a canvas group; otherwise it is hidden
// until the completion routine activates it. With keepAlive no routine starts, so completeCallback
// is not called and the object is not destroyed here.
engine::Transform* AnimatorManager::Play(const std::string& path, const LuaCallback& startCallback,
                                         const LuaCallback& completeCallback, bool keepAlive, int sortingOrder,
                                         bool keepActive) {
  SceneObject* root = LoadEffect(path);
  AddEffect(path, root);
  if (keepActive) QuietGroup(root);
  auto* depth = root->GetComponent<UIDepth>();
  if (!depth) depth = root->AddComponent<UIDepth>();
  depth->canvasOrder = sortingOrder + 1;
  if (!keepActive && root->activeSelf()) root->SetActive(false);
  root->transform()->SetAsLastSibling();
  if (!keepAlive) {
    std::vector<Ref<engine::ParticleSystem>> systems;
    bool anyLoops = false;
    for (engine::ParticleSystem* p : root->GetComponentsInChildren<engine::ParticleSystem>(true)) {
      systems.emplace_back(p);
      anyLoops = anyLoops || p->loop;
    }
    // A looping system gives no natural end to wait for, so a single one switches the whole effect
    // to a fixed 3 second wait. With no particle systems at all, the first branch is taken and
    // completes at its first check.
    if (!anyLoops)
      StartOnRoot(AllEffectCompleteCheck(path, std::move(systems), root, completeCallback), "AllEffectCompleteCheck");
    else
      StartOnRoot(EffectCompleteCheck(path, root, 3, completeCallback), "EffectCompleteCheck");
  }
  if (startCallback) startCallback.Call(engine::lua::Value(static_cast<engine::Object*>(root)));
  return root->transform();
}

engine::Transform* AnimatorManager::PlayEffect(const std::string& path, const LuaCallback& startCallback,
                                               const LuaCallback& completeCallback, int sortingOrder) {
  return Play(path, startCallback, completeCallback, false, sortingOrder, false);
}

// Passes keepActive as true whatever keepAlive says; keepAlive only decides whether a completion
// routine runs.
engine::Transform* AnimatorManager::PlayEffectKeepAlive(const std::string& path, const LuaCallback& startCallback,
                                                        const LuaCallback& completeCallback, bool keepAlive,
                                                        int sortingOrder) {
  return Play(path, startCallback, completeCallback, keepAlive, sortingOrder, true);
}

engine::RoutineStep AnimatorManager::AllEffectCompleteCheck(const std::string& path,
                                                            std::vector<Ref<engine::ParticleSystem>> systems,
                                                            SceneObject* rootObject, const LuaCallback& callback) {
  Ref<SceneObject> root(rootObject);
  auto me = self();
  int step = 0;
  // Each call resumes at step. Calls one to three wait a frame each, the second also activating
  // the root, and the fourth makes the first check. The captures are copies, so the routine does
  // not depend on the caller's path or callback.
  return [=, step = step]() mutable -> std::optional<Wait> {
    switch (step) {
      case 0: step = 1; return Wait::NextFrame();
      case 1:
        if (root) root->SetActive(true);
        step = 2;
        return Wait::NextFrame();
      case 2: step = 3; return Wait::NextFrame();
      default: break;
    }
    if (!root) return std::nullopt;
    for (const auto& p : systems)
      if (!p) return std::nullopt;
    for (const auto& p : systems)
      if (!p->isStopped()) {
        // Going back to step 2 costs one more waiting frame, so the systems are checked every
        // second frame.
        step = 2;
        return Wait::NextFrame();
      }
    if (!callback) return std::nullopt;
    Complete(callback, root.get(), path);
    // Cleaned up also after a failing callback, so a broken script leaves no effect behind.
    if (me) me->playingEffects.erase(path);
    // Tested again because the callback may have destroyed the object itself.
    if (root) engine::Object::Destroy(root.get());
    return std::nullopt;
  };
}

// Time-based counterpart of AllEffectCompleteCheck: one frame's wait, activation, then waitSecond
// seconds before the callback, whether or not particles are still running.
engine::RoutineStep AnimatorManager::EffectCompleteCheck(const std::string& path, SceneObject* rootObject,
                                                         float waitSecond, const LuaCallback& callback) {
  Ref<SceneObject> root(rootObject);
  auto me = self();
  int step = 0;
  return [=, step = step]() mutable -> std::optional<Wait> {
    if (step == 0) {
      step = 1;
      return Wait::NextFrame();
    }
    if (step == 1) {
      if (!root) return std::nullopt;
      root->SetActive(true);
      step = 2;
      return Wait::Seconds(waitSecond);
    }
    if (!callback) return std::nullopt;
    Complete(callback, root.get(), path);
    if (me) me->playingEffects.erase(path);
    if (root) engine::Object::Destroy(root.get());
    return std::nullopt;
  };
}

// An empty path asks whether any registered effect is active. Entries whose object is gone count
// as inactive.
bool AnimatorManager::IsEffectActive(const std::string& path) {
  if (path.empty()) {
    for (const auto& [key, root] : playingEffects)
      if (root && root->activeSelf()) return true;
    return false;
  }
  SceneObject* root = GetEffect(path);
  return root && root->activeSelf();
}

engine::Animator* AnimatorManager::LoadAnimator(const std::string& path) {
  // Dead handles are dropped first: AddAnimator does not overwrite an existing key, so a stale
  // entry would keep the reloaded animator out of the cache.
  for (auto it = animators.begin(); it != animators.end();) it = it->second ? std::next(it) : animators.erase(it);
  if (engine::Animator* a = GetAnimator(path)) return a;
  SceneObject* o = LoadEffect(path);
  engine::Animator* a = o->GetComponent<engine::Animator>();
  if (a) AddAnimator(path, a);
  return a;
}

engine::Animator* AnimatorManager::RequireAnimator(const std::string& path) {
  engine::Animator* a = LoadAnimator(path);
  if (!a) throw std::runtime_error("template \"" + path + "\" has no animator on its root");
  SceneObject* o = a->sceneObject();
  // Transparent until the routine in Restart sets alpha to 1, so the object can be active for a
  // frame before its animation shows. QuietGroup also ensures that Restart finds a group.
  QuietGroup(o)->alpha = 0;
  o->SetActive(true);
  o->transform()->SetAsLastSibling();
  return a;
}

engine::Transform* AnimatorManager::Restart(engine::Animator* a, const LuaCallback& startCallback) {
  a->Play("", 0, 0);
  SceneObject* o = a->sceneObject();
  Ref<engine::ui::CanvasGroup> group(o->GetComponent<engine::ui::CanvasGroup>());
  bool waited = false;
  StartOnRoot(
      [group, waited]() mutable -> std::optional<Wait> {
        if (!waited) {
          waited = true;
          return Wait::NextFrame();
        }
        if (group) group->alpha = 1;
        return std::nullopt;
      },
      "RestoreAlpha");
  if (startCallback) startCallback.Call(engine::lua::Value(static_cast<engine::Object*>(o)));
  return o->transform();
}

// Completion depends on an AnimatorComplete component on the animator's object; without one,
// completeCallback is not called. The animator is reused, so each play replaces the previous
// play's onComplete. If the animator is gone by then, the callback receives null.
engine::Transform* AnimatorManager::PlayAnimator(const std::string& path, const LuaCallback& startCallback,
                                                 const LuaCallback& completeCallback) {
  engine::Animator* a = RequireAnimator(path);
  if (auto* done = a->sceneObject()->GetComponent<AnimatorComplete>()) {
    Ref<engine::Animator> ref(a);
    done->onComplete = [ref, completeCallback, path] {
      if (!completeCallback) return;
      engine::Object* arg = ref ? static_cast<engine::Object*>(ref->sceneObject()) : nullptr;
      Complete(completeCallback, arg, path);
    };
  }
  return Restart(a, startCallback);
}

// Polls the animator instead, so the template needs no AnimatorComplete component.
engine::Transform* AnimatorManager::PlayAnimator_Complete(const std::string& path, const LuaCallback& startCallback,
                                                          const LuaCallback& completeCallback) {
  engine::Animator* a = RequireAnimator(path);
  if (engine::RoutineStep poll = AnimatorIsComplete(a, completeCallback)) StartOnRoot(std::move(poll), "AnimatorIsComplete");
  return Restart(a, startCallback);
}

// Checks once per frame until normalizedTime on layer 0 reaches 1, then calls back once. It ends
// silently if the animator is destroyed first or no callback was given.
engine::RoutineStep AnimatorManager::AnimatorIsComplete(engine::Animator* animator, const LuaCallback& completeCallback) {
  Ref<engine::Animator> a(animator);
  LuaCallback cb = completeCallback;
  return [a, cb]() -> std::optional<Wait> {
    if (!a || !cb) return std::nullopt;
    if (a->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1.0f) {
      cb.Call(engine::lua::Value(static_cast<engine::Object*>(a->sceneObject())));
      return std::nullopt;
    }
    return Wait::NextFrame();
  };
}

// Hides the object but leaves it in animators, so the next play reuses it and RequireAnimator
// activates it again.
void AnimatorManager::StopAnimator(const std::string& path) {
  engine::Animator* a = GetAnimator(path);
  if (a && a->sceneObject()) a->sceneObject()->SetActive(false);
}

void AnimatorManager::AddAnimator(const std::string& key, engine::Animator* animator) {
  animators.try_emplace(key, Ref<engine::Animator>(animator));
}
void AnimatorManager::AddEffect(const std::string& key, SceneObject* root) {
  playingEffects.try_emplace(key, Ref<SceneObject>(root));
}
// Null means either an unknown key or an animator that has been destroyed.
engine::Animator* AnimatorManager::GetAnimator(const std::string& key) const {
  auto it = animators.find(key);
  return it == animators.end() ? nullptr : it->second.get();
}
SceneObject* AnimatorManager::GetEffect(const std::string& key) const {
  auto it = playingEffects.find(key);
  return it == playingEffects.end() ? nullptr : it->second.get();
}

bool AnimatorComplete::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "OnComplete") return false;
  OnComplete();
  return true;
}

void AnimatorComplete::OnEnable() {
  if (!sceneObject()->GetComponent<engine::ui::CanvasGroup>())
    sceneObject()->AddComponent<engine::ui::CanvasGroup>()->blocksRaycasts = false;
}

// Hides the object once delay seconds of frame time have added up. From zero, with a delay of 1
// and frames of 0.4 s, the count goes 0.4, 0.8, 1.2 and the third update hides it; a delay of 0
// hides it at the first.
void ActiveSelf::Update() {
  if (delay > Count_down) Count_down += engine::Runtime::Get().time().deltaTime();
  if (!(delay > Count_down)) {
    // Reset before hiding, so the next activation waits the full delay again.
    Count_down = 0;
    sceneObject()->SetActive(false);
  }
}

}  // namespace presentation
