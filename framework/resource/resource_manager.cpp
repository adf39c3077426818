#include "framework/resource/resource_manager.h"

#include "engine/io/log.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/config.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace framework {

ResourceEnv DefaultResourceEnv() {
  ResourceEnv env;
  env.dataPath = [] { return Util::DataPath(); };
  env.ext = AppConst::ExtName;
  env.debugMode = [] { return AppConst::DebugMode; };
  env.scrambleKey = [] { return std::string(engine::res::kDefaultBundleScrambleKey); };
  env.logError = [](const std::string& s) { Util::LogError(s); };
  env.log = [](const std::string& s) { Util::Log(s); };
  env.engineError = [](const std::string& s) { engine::Log::Error(s); };
  return env;
}

ResourceManager::ResourceManager() : ResourceLoads(DefaultResourceEnv()) {
  // Until start-up points it at the root object, batch routines run on this manager.
  env().startRoutine = [this](engine::RoutineStep step) { StartRoutine(std::move(step), "LoadTemplatesAsync"); };
}

void ResourceManager::Awake() {
  bundles.clear();
  objs.clear();
  objsList.clear();
}

void ResourceManager::Update() { engine::res::PumpAsyncLoads(); }

void ResourceManager::OnDestroy() { ClearManifests(); }

}  // namespace framework
