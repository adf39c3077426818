/*
 * Keeps a registry of scene builders and two live scenes: the active one and the one whose objects
 * outlast loads. Load calls only validate and append to pending_; the replacement happens when
 * ApplyPendingLoads passes a due entry to DoLoad. DoLoad tears down the active scene, swaps in an
 * empty one, then runs the builder and the loaded handlers under Runtime::Guard, so an exception
 * in one of them does not stop the rest.
 */
#include "engine/core/scene_manager.h"

#include "engine/core/runtime.h"
#include "engine/io/log.h"

namespace engine {

SceneManager::SceneManager()
    : active_(std::make_unique<Scene>("Untitled", -1)),
      survive_(std::make_unique<Scene>("KeepAcrossLoads", -1)) {}

SceneManager::~SceneManager() { DestroyAll(); }

std::vector<Scene*> SceneManager::GetLoadedScenes() const {
  std::vector<Scene*> out;
  if (active_) out.push_back(active_.get());
  if (survive_) out.push_back(survive_.get());
  return out;
}

int SceneManager::RegisterScene(std::string name, Builder builder) {
  // A known name keeps its index and only its builder changes. Entries are not removed either, so
  // an index waiting in pending_ stays valid.
  for (size_t i = 0; i < registry_.size(); ++i) {
    if (registry_[i].name == name) {
      registry_[i].builder = std::move(builder);
      return static_cast<int>(i);
    }
  }
  registry_.push_back({std::move(name), std::move(builder)});
  return static_cast<int>(registry_.size() - 1);
}

int SceneManager::BuildIndexOf(std::string_view name) const {
  for (size_t i = 0; i < registry_.size(); ++i)
    if (registry_[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {
int64_t CurrentFrame() {
  Runtime* rt = Runtime::Current();
  return rt ? rt->time().frameCount() : 0;
}
}  // namespace

bool SceneManager::LoadScene(std::string_view name) {
  int i = BuildIndexOf(name);
  if (i < 0) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered.");
    return false;
  }
  return LoadScene(i);
}

bool SceneManager::LoadScene(int index) {
  if (index < 0 || index >= sceneCountInBuildSettings()) {
    Log::Error("Scene with build index " + std::to_string(index) +
               " couldn't be loaded because it is not registered.");
    return false;
  }
  // With no operation attached, the entry is due in the frame that queued it. queued_frame stays 0
  // because it is read only to report progress on an operation.
  pending_.push_back({index, nullptr, CurrentFrame()});
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
  int i = BuildIndexOf(name);
  if (i < 0) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it is not registered.");
    return nullptr;
  }
  return LoadSceneAsync(i);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int index) {
  if (index < 0 || index >= sceneCountInBuildSettings()) {
    Log::Error("Scene with build index " + std::to_string(index) +
               " couldn't be loaded because it is not registered.");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  const int64_t now = CurrentFrame();
  pending_.push_back({index, op, now + async_load_frames_, now});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  if (BuildIndexOf(name) < 0) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be unloaded because it is not registered.");
    return nullptr;
  }
  if (!active_ || active_->name() != name) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be unloaded because it is not loaded.");
    return nullptr;
  }
  Log::Warning("Unloading the last loaded scene '" + std::string(name) + "' is not supported.");
  return nullptr;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(int index) {
  if (index < 0 || index >= sceneCountInBuildSettings()) {
    Log::Error("Scene with build index " + std::to_string(index) +
               " couldn't be unloaded because it is not registered.");
    return nullptr;
  }
  return UnloadSceneAsync(registry_[static_cast<size_t>(index)].name);
}

int SceneManager::AddSceneLoadedHandler(std::function<void(Scene&)> fn) {
  // Ids count up and are not reused, so removing a stale id does nothing.
  int id = next_handler_++;
  loaded_handlers_.emplace_back(id, std::move(fn));
  return id;
}

void SceneManager::RemoveSceneLoadedHandler(int id) {
  for (auto it = loaded_handlers_.begin(); it != loaded_handlers_.end(); ++it)
    if (it->first == id) {
      loaded_handlers_.erase(it);
      return;
    }
}

void SceneManager::MarkSurvive(SceneObject* object) {
  // Survival applies to the whole tree: destroying a root takes its descendants along, so a child
  // cannot be kept apart from its parents.
  SceneObject* root = object->transform()->root()->sceneObject();
  if (root->scene() == survive_.get()) return;
  std::vector<SceneObject*> all;
  std::function<void(SceneObject*)> collect = [&](SceneObject* o) {
    all.push_back(o);
    for (Transform* t : o->transform()->children()) collect(t->sceneObject());
  };
  collect(root);
  // Every object has its own slot, so descendants are moved one by one. Release gives up the old
  // slot first, then Adopt records the new scene and slot.
  for (SceneObject* o : all)
    if (o->scene()) survive_->Adopt(o->scene()->Release(o));
}

bool SceneManager::ApplyPendingLoads(int64_t frame) {
  bool any = false;
  std::vector<Pending> due, later;
  // An operation with allowSceneActivation off stays queued even after its frame has come.
  for (auto& p : pending_) (p.not_before_frame <= frame && (!p.op || p.op->allowSceneActivation) ? due : later).push_back(p);
  // pending_ is replaced before any load runs, so a load requested by a builder or handler waits
  // for a later call and does not disturb the lists in use here.
  pending_ = std::move(later);
  for (auto& p : pending_)
    if (p.op) {
      // With three async frames and a load queued in frame 10, frames 10, 11 and 12 report 0.3,
      // 0.6 and 0.9, and frame 13 loads. The cap keeps progress at 0.9 while activation is held
      // back.
      const double part = static_cast<double>(frame - p.queued_frame + 1) / async_load_frames_;
      p.op->SetProgress(static_cast<float>(0.9 * (part < 1 ? part : 1)));
    }
  // Several due loads run in queue order, each replacing the one before, so the last stays active.
  for (auto& p : due) {
    DoLoad(p.index);
    any = true;
    if (p.op) p.op->Complete();
  }
  return any;
}

void SceneManager::DoLoad(int index) {
  // Objects that do not survive go first, with their callbacks, while the old scene is active.
  for (int round = 0; round < 8; ++round) {
    auto roots = active_->GetRootObjects();
    if (roots.empty()) break;
    for (SceneObject* r : roots) Object::DestroyImmediate(r);
  }
  auto old = std::move(active_);
  // The new scene is in place before the old one is destroyed, because ~Scene may still tear down
  // leftovers whose callbacks ask for the active scene.
  active_ = std::make_unique<Scene>(registry_[static_cast<size_t>(index)].name, index);
  old.reset();
  Scene& s = *active_;
  if (auto& b = registry_[static_cast<size_t>(index)].builder)
    Runtime::Guard("scene builder", nullptr, [&] { b(s); });
  // Looping over a copy lets a handler add or remove handlers; the change counts from the next
  // load.
  auto handlers = loaded_handlers_;
  for (auto& entry : handlers) {
    auto& fn = entry.second;  // clang 14 cannot capture a structured binding
    Runtime::Guard("sceneLoaded", nullptr, [&] { fn(s); });
  }
}

void SceneManager::DestroyAll() {
  for (Scene* s : GetLoadedScenes()) {
    // Teardown callbacks can create new roots, so the sweep repeats; the limit of eight ends it if
    // they keep doing so.
    for (int round = 0; round < 8; ++round) {
      auto roots = s->GetRootObjects();
      if (roots.empty()) break;
      for (SceneObject* r : roots) Object::DestroyImmediate(r);
    }
  }
}

}  // namespace engine
