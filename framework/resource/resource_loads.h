#pragma once
// The bundle and asset caches behind ResourceManager: the bundle name rule applied to resource
// paths, cached bundle loads with their dependencies, typed and list loads keyed by asset key,
// batch loads (at once or as a routine), and unloading. Everything the host around it provides
// (folders, switches, logs, the routine runner, template instantiation) comes in through
// ResourceEnv, so this class runs the same under the frame loop and in tests.

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/behaviour.h"  // routine.h needs Behaviour complete
#include "engine/core/routine.h"
#include "engine/res/bundle.h"
#include "engine/res/bundle_names.h"

namespace framework {

using engine::Ref;
using engine::res::Asset;

struct ResourceEnv {
  std::function<std::string()> dataPath;      // Util.DataPath, ends with "/"
  std::string ext = ".bnd";                   // AppConst.ExtName
  std::function<bool()> debugMode;            // AppConst.DebugMode
  std::function<std::string()> scrambleKey;   // the root object's pingValue_2
  std::function<void(const std::string&)> logError;     // Util.LogError (follows the log switch)
  std::function<void(const std::string&)> log;          // Util.Log
  std::function<void(const std::string&)> engineError;  // engine log, error level
  // Runs the step now (up to its first wait) and then on the root object's routine runner.
  std::function<void(engine::RoutineStep)> startRoutine;
  // The transform of a scene copy of the template (copy) or of the template's own objects;
  // null when there is no scene to build in.
  std::function<engine::Object*(engine::res::ObjectTemplate&, bool copy)> instantiateTemplate;
};

using AssetListCallback = std::function<void(const std::vector<Ref<Asset>>&)>;
using AssetCallback = std::function<void(const Ref<Asset>&)>;

class ResourceLoads {
 public:
  explicit ResourceLoads(ResourceEnv env);
  virtual ~ResourceLoads();

  ResourceEnv& env() { return env_; }

  // --- bundles ---
  void Initialize();
  Ref<engine::res::DependencyManifest> LoadManifest(const std::string& uri, bool isNode);
  void SwitchNodeManifest(const std::string& uri);
  std::vector<std::string> GetAssetBundName(const std::string& fileName) const;
  engine::res::ResourceBundle* LoadAssetBundle(const std::string& abname);
  std::string RemapVariantName(const std::string& name, const engine::res::DependencyManifest* manifest) const;
  void UnLoadResBundle(const std::string& name);
  void UnLoadRes(const std::string& name);
  void RemoveResBundByGame(const std::string& gameName);

  // --- typed loads (T: an asset class of engine/res/assets.h) ---
  template <class T>
  T* LoadAsset(const std::string& resPath);
  // A copy of the cached list (the asset and its sub-assets that are-a T); none on failure.
  template <class T>
  std::optional<std::vector<Ref<T>>> LoadAssets(const std::string& resPath);
  template <class T>
  T* LoadDebugModeAsset(const std::string&) { return nullptr; }
  template <class T>
  std::optional<std::vector<Ref<T>>> LoadDebugModeAssets(const std::string&) { return std::nullopt; }

  engine::res::Sprite* LoadAssetSprite(const std::string& resPath);
  std::optional<std::vector<Ref<engine::res::Sprite>>> LoadAssetSprites(const std::string& resPath);
  engine::res::Texture* LoadAssetTexture(const std::string& resPath);
  engine::res::Font* LoadFontAssetBundle(const std::string& resPath);
  engine::Object* LoadTemplate(const std::string& resName);
  engine::Object* LoadTemplateOnly(const std::string& resName);
  engine::res::SkeletonDataAsset* LoadSkeletonDataAsset(const std::string& resName);
  engine::res::Material* LoadMaterial(const std::string& resName);
  engine::res::AnimatorController* LoadController(const std::string& resName);

  // --- batch loads; abName is a path prefix joined to each name without a separator ---
  void LoadTemplates(const std::string& abName, const std::vector<std::string>& assetNames,
                     const AssetListCallback& func);
  void LoadTemplatesAsync(const std::string& abName, const std::vector<std::string>& assetNames,
                          AssetListCallback callbackFinish);
  void PreLoadTemplatesAsync(const std::string& abName, const std::vector<std::string>& assetNames,
                             AssetListCallback callbackFinish, AssetCallback callbackOneFinish);

  // Called when the owning component is destroyed: drops the manifests, unloads nothing.
  void ClearManifests();

  // --- state, under the names the scripts' reflection sees ---
  std::vector<std::string> m_Variants;
  Ref<engine::res::DependencyManifest> compManifest;
  Ref<engine::res::DependencyManifest> moduelManifest;
  engine::res::ResourceBundle* nodeMFBund = nullptr;
  std::map<std::string, std::unique_ptr<engine::res::ResourceBundle>> bundles;
  std::map<std::string, Ref<Asset>> objs;
  struct AssetList {
    std::type_index type = typeid(void);
    std::vector<Ref<Asset>> assets;
  };
  std::map<std::string, AssetList> objsList;

 private:
  struct BatchState;
  void LoadDependencies(const std::string& name, const engine::res::DependencyManifest* manifest);
  void StartBatch(const std::string& abName, const std::vector<std::string>& assetNames,
                  AssetListCallback callbackFinish, AssetCallback callbackOneFinish);
  std::optional<engine::Wait> StepBatch(const std::shared_ptr<BatchState>& s);
  bool DebugMode() const { return env_.debugMode && env_.debugMode(); }
  void LogError(const std::string& line) const;
  void EngineError(const std::string& line) const;
  std::string DataPath() const { return env_.dataPath ? env_.dataPath() : std::string(); }
  engine::Object* TemplateLoad(const std::string& resName, bool copy);

  ResourceEnv env_;
  std::unique_ptr<engine::res::ResourceBundle> compMFBund_;  // keeps compManifest alive
  std::unique_ptr<engine::res::ResourceBundle> nodeMFBundOwned_;
  std::set<std::string> loading_;  // bundles whose dependencies are being loaded
};

// ---- template definitions ----

template <class T>
T* ResourceLoads::LoadAsset(const std::string& resPath) {
  if (DebugMode()) return LoadDebugModeAsset<T>(resPath);
  const engine::res::BundleAndFile bf = engine::res::SplitBundlePath(resPath, "res");
  const std::string stem = engine::res::AssetStem(bf.file);
  engine::res::ResourceBundle* bundle = LoadAssetBundle(bf.bundle);
  T* result = nullptr;
  if (bundle) {
    const std::string key = engine::res::AssetKey(bf.bundle, env_.ext, stem);
    auto it = objs.find(key);
    Asset* cached = it == objs.end() ? nullptr : it->second.get();
    if (cached && typeid(*cached) == typeid(T)) {
      result = static_cast<T*>(cached);
    } else {
      if (it != objs.end()) objs.erase(it);
      result = bundle->LoadAsset<T>(engine::res::ToLowerAscii(stem));
      objs[key] = Ref<Asset>(result);
    }
  }
  if (!result) LogError(resPath + "----从" + bf.bundle + "中获取：" + bf.file + "---失败！");
  return result;
}

template <class T>
std::optional<std::vector<Ref<T>>> ResourceLoads::LoadAssets(const std::string& resPath) {
  if (DebugMode()) return LoadDebugModeAssets<T>(resPath);
  const engine::res::BundleAndFile bf = engine::res::SplitBundlePath(resPath, "res");
  const std::string stem = engine::res::AssetStem(bf.file);
  engine::res::ResourceBundle* bundle = LoadAssetBundle(bf.bundle);
  AssetList* list = nullptr;
  if (bundle) {
    const std::string key = engine::res::AssetKey(bf.bundle, env_.ext, stem);
    auto it = objsList.find(key);
    if (it != objsList.end() && it->second.type == std::type_index(typeid(T))) {
      list = &it->second;
    } else {
      if (it != objsList.end()) objsList.erase(it);
      auto loaded = bundle->LoadAssetWithSubAssets(engine::res::ToLowerAscii(stem), &engine::res::IsA<T>);
      if (loaded) {
        AssetList fresh{typeid(T), {}};
        for (Asset* a : *loaded) fresh.assets.emplace_back(a);
        list = &(objsList[key] = std::move(fresh));
      }
    }
  }
  if (!list) {
    LogError(resPath + "----从" + bf.bundle + "中获取：" + bf.file + "的列表资源失败！");
    return std::nullopt;
  }
  std::vector<Ref<T>> out;
  for (const Ref<Asset>& a : list->assets) out.emplace_back(static_cast<T*>(a.get()));
  return out;
}

}  // namespace framework
