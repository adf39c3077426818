#pragma once
// Scene registry and loads. A load takes effect at the end of the frame: every object that is
// not marked to survive is destroyed, a new scene of that name becomes active and its builder
// fills it. Builders are registered by name; their order is the build index.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/scene.h"

namespace engine {

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;

  SceneManager();
  ~SceneManager();

  Scene* GetActiveScene() const { return active_.get(); }
  // The scene that holds objects marked to survive loads.
  Scene* GetSurviveScene() const { return survive_.get(); }
  std::vector<Scene*> GetLoadedScenes() const;
  // The same scenes without building a list (for the frame loop).
  template <class F>
  void ForEachLoadedScene(F&& fn) const {
    if (active_) fn(*active_);
    if (survive_) fn(*survive_);
  }

  // Registers (or replaces) the builder of `name`. Returns its build index.
  int RegisterScene(std::string name, Builder builder);
  int sceneCountInBuildSettings() const { return static_cast<int>(registry_.size()); }
  int BuildIndexOf(std::string_view name) const;  // -1 when unknown

  // Queues a load for the end of this frame. False (one error line) for an unknown scene.
  bool LoadScene(std::string_view name);
  bool LoadScene(int buildIndex);
  // As LoadScene, but the returned operation completes when the new scene is in place
  // (the load itself happens at the end of the asyncLoadFrames-th frame after this one; until
  // then its progress climbs towards 0.9). Null for an unknown scene.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
  int asyncLoadFrames() const { return async_load_frames_; }
  void set_asyncLoadFrames(int frames) { async_load_frames_ = frames < 1 ? 1 : frames; }
  // Loads replace every open scene, so the one loaded scene cannot be unloaded on its own: a
  // scene that is loaded gives a warning, one that is not (or is unknown) an error; null.
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncOperation> UnloadSceneAsync(int buildIndex);

  // Called after a scene has been built.
  int AddSceneLoadedHandler(std::function<void(Scene&)> fn);
  void RemoveSceneLoadedHandler(int id);

  void MarkSurvive(SceneObject* object);

  // Called by the runtime at the end of the frame; true if a load happened.
  bool ApplyPendingLoads(int64_t frame);
  // Destroys every object of every scene (runtime shut-down).
  void DestroyAll();

 private:
  struct Entry {
    std::string name;
    Builder builder;
  };
  struct Pending {
    int index;
    std::shared_ptr<AsyncOperation> op;
    int64_t not_before_frame;
    int64_t queued_frame = 0;
  };
  void DoLoad(int index);

  std::vector<Entry> registry_;
  std::vector<Pending> pending_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> survive_;
  std::vector<std::pair<int, std::function<void(Scene&)>>> loaded_handlers_;
  int next_handler_ = 1;
  int async_load_frames_ = 1;
};

}  // namespace engine
