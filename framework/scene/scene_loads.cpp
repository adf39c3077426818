#include "framework/scene/scene_loads.h"

#include <optional>

#include "engine/core/runtime.h"
#include "engine/core/scene_manager.h"
#include "engine/io/log.h"
#include "framework/startup/main_root.h"

namespace framework {

namespace {

using engine::Wait;

// Starts `step` on the root object; without one (or while it is inactive) the wait cannot run,
// which is reported, and the callback is lost with it.
void RunOnRoot(engine::RoutineStep step, const char* what) {
  Main* root = Main::inst;
  if (!root || root->IsDestroyed() || !root->StartRoutine(std::move(step), what))
    engine::Log::Error(std::string("SceneManager: no root object to run ") + what);
}

// Waits one frame, then calls back and clears `async`. A callback that fails is logged; the
// load is in place all the same.
struct CallbackRoutine {
  SceneManager::Callback callback;
  bool waited = false;
  std::optional<Wait> operator()() {
    if (!waited) {
      waited = true;
      return Wait::NextFrame();
    }
    if (callback) {
      try {
        callback();
      } catch (const std::exception& e) {
        engine::Log::Error(std::string("SceneManager: load callback failed: ") + e.what());
      }
      SceneManager::async = nullptr;
    }
    return std::nullopt;
  }
};

template <class Target>
void Load(const Target& target, bool isAsync, SceneManager::Callback callback) {
  engine::SceneManager& scenes = engine::Runtime::Get().scenes();
  if (!isAsync) {
    scenes.LoadScene(target);
    RunOnRoot(CallbackRoutine{std::move(callback)}, "LoadScene");
    return;
  }
  // The routine's first step runs at once: it starts the load and keeps its operation in
  // `async` before LoadScene returns. The callback routine starts the moment the operation
  // completes (at the end of the frame the new scene is put in place), so the callback runs in
  // the frame after that.
  RunOnRoot(
      [target, callback = std::move(callback)]() mutable -> std::optional<Wait> {
        auto op = engine::Runtime::Get().scenes().LoadSceneAsync(target);
        SceneManager::async = op;
        if (!op) {  // an unknown scene, already reported: the callback still comes a frame later
          RunOnRoot(CallbackRoutine{std::move(callback)}, "LoadScene");
          return std::nullopt;
        }
        op->OnCompleted([callback = std::move(callback)](engine::AsyncOperation&) mutable {
          RunOnRoot(CallbackRoutine{std::move(callback)}, "LoadScene");
        });
        return std::nullopt;
      },
      "LoadSceneAsync");
}

}  // namespace

std::shared_ptr<engine::AsyncOperation> SceneManager::LoadScene(const std::string& sceneName, bool isAsync,
                                                                Callback callback) {
  Load(sceneName, isAsync, std::move(callback));
  return async;
}

void SceneManager::LoadScene(int sceneIndex, bool isAsync, Callback callback) {
  Load(sceneIndex, isAsync, std::move(callback));
}

void SceneManager::UnLoadScene(const std::string& sceneName) {
  engine::Runtime::Get().scenes().UnloadSceneAsync(sceneName);
}

void SceneManager::UnLoadScene(int sceneIndex) { engine::Runtime::Get().scenes().UnloadSceneAsync(sceneIndex); }

std::string SceneManager::GetActiveSceneName() {
  engine::Scene* s = engine::Runtime::Get().scenes().GetActiveScene();
  return s ? s->name() : std::string();
}

}  // namespace framework
