#pragma once
// The registry manager "ResourceManager": the bundle and asset caches of ResourceLoads on a
// scene component. Its environment defaults to the framework statics (Util folders and log
// calls, AppConst switches); the start-up code points the routine runner at the root object and
// the scramble key at the root object's key text.

#include <map>

#include "engine/core/scene_object.h"
#include "framework/core/base.h"
#include "framework/resource/resource_loads.h"

namespace framework {

// Environment built from the framework statics; routines and template instantiation unset.
ResourceEnv DefaultResourceEnv();

class ResourceManager : public Manager, public ResourceLoads {
 public:
  ResourceManager();

 protected:
  void Awake() override;
  // Completes the asynchronous asset loads queued last frame, before the routines resume.
  void Update() override;
  void OnDestroy() override;

 private:
  // Template trees become scene objects through the resource layer's scene builder.
  engine::Object* InstantiateTemplate(engine::res::ObjectTemplate& t, bool copy);
  std::map<uint64_t, Ref<engine::SceneObject>> templateObjects_;
};

}  // namespace framework
