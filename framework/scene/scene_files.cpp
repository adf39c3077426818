/*
 * Turns the scene assets of one bundle into registered scenes. The names are collected, sorted and
 * freed of duplicates, and the first scene is moved to the front; each name then gets a builder
 * that loads its asset when the scene is built.
 */
#include "framework/scene/scene_files.h"

#include <algorithm>

#include "engine/io/log.h"
#include "framework/startup/scene_builder.h"

namespace framework {

std::vector<std::string> RegisterBundleScenes(engine::SceneManager& scenes, engine::res::ResourceBundle& bundle,
                                              const std::string& firstScene, SceneFileAdjust adjust,
                                              SceneBuildError onError) {
  if (!onError)
    onError = [](const std::string& scene, const std::string& error) {
      engine::Log::Error("scene " + scene + " cannot be built: " + error);
    };
  std::vector<std::string> names;
  for (const std::string& asset : bundle.GetAllAssetNames())
    if (bundle.LoadAsset<engine::res::SceneAsset>(asset)) names.push_back(asset);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Only the first scene moves: with a, b, c and first scene c the rotation gives c, a, b. A name
  // that is not found leaves the sorted order.
  auto first = std::find(names.begin(), names.end(), firstScene);
  if (first != names.end()) std::rotate(names.begin(), first, first + 1);
  engine::res::ResourceBundle* source = &bundle;
  for (const std::string& name : names) {
    scenes.RegisterScene(name, [source, name, adjust, onError](engine::Scene&) {
      auto* asset = source->LoadAsset<engine::res::SceneAsset>(name);
      if (!asset) {
        onError(name, "its scene file is missing");
        return;
      }
      // Each build adjusts a fresh copy, so the edits of one build are not the starting point of
      // the next.
      engine::res::SceneFile file = asset->scene;
      if (adjust) adjust(name, file);
      for (const auto& root : file.roots) {
        try {
          BuildSceneTree(root, nullptr);
        } catch (const std::exception& e) {
          onError(name, e.what());
        }
      }
    });
  }
  return names;
}

}  // namespace framework
