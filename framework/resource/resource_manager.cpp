/*
 * Supplies ResourceLoads with its working environment and turns object templates into scene
 * objects. The constructor starts from the default environment and then points the routine and
 * instantiation hooks at this object. Update pumps the queued asynchronous loads, and OnDestroy
 * clears the manifests.
 */
#include "framework/resource/resource_manager.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "engine/res/scene_file.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/config.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace framework {

ResourceEnv DefaultResourceEnv() {
  ResourceEnv env;
  // The folder and the debug switch are read inside lambdas, so a call gets the value of that
  // moment, while ext is copied once here.
  env.dataPath = [] { return Util::DataPath(); };
  env.ext = AppConst::ExtName;
  env.debugMode = [] { return AppConst::DebugMode; };
  env.scrambleKey = [] { return std::string(engine::res::kDefaultBundleScrambleKey); };
  env.logError = [](const std::string& s) { Util::LogError(s); };
  env.log = [](const std::string& s) { Util::Log(s); };
  env.engineError = [](const std::string& s) { engine::Log::Error(s); };
  return env;
}

engine::Object* ResourceManager::InstantiateTemplate(engine::res::ObjectTemplate& t, bool copy) {
  const engine::res::SceneBuilder& build = engine::res::GetSceneBuilder();
  if (!build) return nullptr;
  try {
    // A copy is built afresh from the tree on each call and nothing here keeps it.
    if (copy) {
      auto* o = dynamic_cast<engine::SceneObject*>(build(t.root, nullptr));
      return o ? o->transform() : nullptr;
    }
    // The template's own objects: built once, kept inactive across scenes so they neither show
    // nor run; copies are made from the tree, not from these.
    Ref<engine::SceneObject>& own = templateObjects_[t.GetInstanceID()];
    // For a new instance ID operator[] has just made an empty entry, so the object is built now;
    // later calls with that ID return the same transform.
    if (!own) {
      auto* o = dynamic_cast<engine::SceneObject*>(build(t.root, nullptr));
      if (!o) return nullptr;
      o->SetActive(false);
      engine::SceneObject::KeepAcrossLoads(o);
      own = Ref<engine::SceneObject>(o);
    }
    return own->transform();
  } catch (const std::exception& e) {
    engine::Log::Error("ResourceManager: template " + t.name() + ": " + e.what());
    return nullptr;
  }
}

ResourceManager::ResourceManager() : ResourceLoads(DefaultResourceEnv()) {
  // Until start-up points it at the root object, batch routines run on this manager.
  env().startRoutine = [this](engine::RoutineStep step) { StartRoutine(std::move(step), "LoadTemplatesAsync"); };
  // Both hooks capture this, so the environment must not be used after the manager is gone.
  env().instantiateTemplate = [this](engine::res::ObjectTemplate& t, bool copy) { return InstantiateTemplate(t, copy); };
}

void ResourceManager::Awake() {
  bundles.clear();
  objs.clear();
  objsList.clear();
}

void ResourceManager::Update() { engine::res::PumpAsyncLoads(); }

void ResourceManager::OnDestroy() { ClearManifests(); }

}  // namespace framework
