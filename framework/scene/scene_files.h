#pragma once
// The build's scenes from scene files in a bundle: every scene asset of the bundle becomes a
// scene of the scene manager under its asset name, the first scene at build index 0 and the
// others after it by name. Building one makes its root trees in the new scene.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene_manager.h"
#include "engine/res/bundle.h"

namespace framework {

// Called with the scene's name on a copy of its scene file before it is built (the first
// scene's values from the host settings); may be empty.
using SceneFileAdjust = std::function<void(const std::string& scene, engine::res::SceneFile&)>;
// Told of a root tree that cannot be built; empty: an error line.
using SceneBuildError = std::function<void(const std::string& scene, const std::string& error)>;

// Registers the scenes; returns their names in build order. The bundle must outlive the scene
// manager's use of them. A root tree that cannot be built is reported and left out whole (the
// scene builder makes a tree all or nothing); the other trees are built.
std::vector<std::string> RegisterBundleScenes(engine::SceneManager& scenes, engine::res::ResourceBundle& bundle,
                                              const std::string& firstScene, SceneFileAdjust adjust = nullptr,
                                              SceneBuildError onError = nullptr);

}  // namespace framework
