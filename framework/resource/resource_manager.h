#pragma once
// The registry manager "ResourceManager": the bundle and asset caches of ResourceLoads on a
// scene component. Its environment defaults to the framework statics (Util folders and log
// calls, AppConst switches); the start-up code points the routine runner at the root object and
// the scramble key at the root object's key text.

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
};

}  // namespace framework
