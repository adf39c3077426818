#pragma once
// Scene changes for the scripts: loads by name or build index, at once or asynchronously, with
// a callback one frame after the new scene is in place. The waiting runs as routines on the root
// object, which survives the change it waits for.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/async_operation.h"

namespace framework {

class SceneManager {
 public:
  using Callback = std::function<void()>;

  // The operation of the latest asynchronous load; cleared when a load's callback has run.
  static inline std::shared_ptr<engine::AsyncOperation> async;

  // Returns `async` (the new operation for an asynchronous load).
  static std::shared_ptr<engine::AsyncOperation> LoadScene(const std::string& sceneName, bool isAsync,
                                                           Callback callback);
  static void LoadScene(int sceneIndex, bool isAsync, Callback callback);
  static void UnLoadScene(const std::string& sceneName);
  static void UnLoadScene(int sceneIndex);
  static std::string GetActiveSceneName();
};

}  // namespace framework
