/*
 * Turns resource paths into assets through two caches: bundles by file name, and assets by a key
 * made from bundle, extension and asset stem. A typed load goes through the LoadAsset template,
 * which asks LoadAssetBundle for the bundle; that first loads the bundles the dependency manifest
 * names, then opens its own file. Initialize and SwitchNodeManifest supply those manifests, so
 * they belong before the first load. Batch loads either finish within the call or run as a routine
 * whose steps share one BatchState. A failed load comes back as null, so callers must check.
 */
#include "framework/resource/resource_loads.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/res/bundle_names.h"

namespace framework {

namespace res = engine::res;

namespace {
const char* const kNoManifestLine =
    "ResourceManager: dependency manifest is not initialised; call Initialize or SwitchNodeManifest first";
const char* const kBatchRoutineName = "LoadTemplatesAsync";

// The search resumes at the point of the cut, so "res/a/res/b" becomes "a/b", but text joined
// across a cut is not matched again: "rres/es/x" ends as "res/x".
std::string RemoveAll(std::string s, const std::string& what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
  return s;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

ResourceLoads::ResourceLoads(ResourceEnv env) : env_(std::move(env)) {}
ResourceLoads::~ResourceLoads() = default;

void ResourceLoads::LogError(const std::string& line) const {
  if (env_.logError) env_.logError(line);
}
void ResourceLoads::EngineError(const std::string& line) const {
  if (env_.engineError) env_.engineError(line);
}

// ---------------------------------------------------------------- manifests

void ResourceLoads::Initialize() {
  compManifest = LoadManifest(DataPath() + "component/res/Component", false);
}

// A path that is not a regular file returns an empty reference without a log line and leaves the
// held bundles alone. Otherwise the opened bundle is stored in a member, because the manifest
// lives only as long as its bundle. A failed open clears the node bundle but keeps the component
// one. nodeMFBund mirrors the owning pointer and has to change together with it.
Ref<res::DependencyManifest> ResourceLoads::LoadManifest(const std::string& uri, bool isNode) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(uri, ec)) return {};
  std::string error;
  std::unique_ptr<res::ResourceBundle> b = res::ResourceBundle::OpenFile(uri, std::nullopt, &error);
  res::DependencyManifest* m = nullptr;
  if (!b) {
    EngineError("dependency manifest " + uri + ": " + error);
  } else {
    m = b->LoadAsset<res::DependencyManifest>("DependencyManifest");
    if (!m) EngineError("dependency manifest " + uri + ": the bundle holds no dependency manifest");
  }
  if (isNode) {
    nodeMFBundOwned_ = std::move(b);
    nodeMFBund = nodeMFBundOwned_.get();
  } else if (b) {
    compMFBund_ = std::move(b);
  }
  return Ref<res::DependencyManifest>(m);
}

void ResourceLoads::SwitchNodeManifest(const std::string& uri) {
  if (env_.log) env_.log("--------------SwitchNodeManifest:" + uri);
  // The old node bundle goes before the new one is opened. If the new manifest cannot be loaded,
  // moduelManifest ends up empty and there is no fallback to the previous one.
  if (nodeMFBundOwned_) {
    nodeMFBundOwned_->Unload(true);
    nodeMFBundOwned_.reset();
    nodeMFBund = nullptr;
  }
  moduelManifest = LoadManifest(uri, true);
}

void ResourceLoads::ClearManifests() {
  compManifest.reset();
  moduelManifest.reset();
}

// ---------------------------------------------------------------- bundles

std::vector<std::string> ResourceLoads::GetAssetBundName(const std::string& fileName) const {
  res::BundleAndFile bf = res::SplitBundlePath(fileName, "res");
  return {bf.bundle, bf.file};
}

// Swaps a variant bundle for the sibling with the same base name whose variant part stands
// earliest in m_Variants. With m_Variants {"hd", "sd"} and manifest variants "ui.sd" and "ui.hd",
// the name "ui.sd" gives base "ui"; "sd" ranks 1, "hd" ranks 0, so "ui.hd" is returned. Names the
// manifest does not list as variants come back unchanged.
std::string ResourceLoads::RemapVariantName(const std::string& name, const res::DependencyManifest* manifest) const {
  if (!manifest) return name;
  const std::vector<std::string>& variants = manifest->GetVariantBundles();
  if (std::find(variants.begin(), variants.end(), name) == variants.end()) return name;
  const std::string base = name.substr(0, name.find('.'));
  size_t best = m_Variants.size();
  const std::string* pick = nullptr;
  for (const std::string& v : variants) {
    const size_t dot = v.find('.');
    if (v.substr(0, dot) != base || dot == std::string::npos) continue;
    const size_t dot2 = v.find('.', dot + 1);
    const std::string part = v.substr(dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
    const size_t pos = static_cast<size_t>(std::find(m_Variants.begin(), m_Variants.end(), part) - m_Variants.begin());
    // A part missing from m_Variants ranks at the list's size, which is where best starts, so it
    // is never picked. On equal ranks the first in manifest order stays.
    if (pos < best) {
      best = pos;
      pick = &v;
    }
  }
  return pick ? *pick : name;
}

// Manifest entries carry the "res/" prefix while LoadAssetBundle takes names without it, hence
// adding it for the query and stripping it from the results. Results of the loads are ignored: a
// dependency that fails does not stop the bundle that needs it, and neither does a missing
// manifest.
void ResourceLoads::LoadDependencies(const std::string& name, const res::DependencyManifest* manifest) {
  if (!manifest) {
    EngineError(name);
    EngineError(kNoManifestLine);
    return;
  }
  std::vector<std::string> deps = manifest->GetAllDependencies("res/" + name);
  for (std::string& d : deps) d = RemapVariantName(RemoveAll(d, "res/"), manifest);
  for (const std::string& d : deps) LoadAssetBundle(d);
}

// The cache key is the name after BundleFileName, not the argument as given. The returned pointer
// is owned by the bundles map and dies when UnLoadResBundle removes the entry. Names containing
// "component" take their dependencies from compManifest, the others from moduelManifest.
res::ResourceBundle* ResourceLoads::LoadAssetBundle(const std::string& abname) {
  const std::string name = res::BundleFileName(abname, env_.ext);
  if (auto it = bundles.find(name); it != bundles.end()) return it->second.get();
  const std::optional<std::string> folder = res::ResourceBundleFolder(name);
  if (!folder) return nullptr;
  // A manifest that loops back to a bundle still loading its dependencies would recurse forever.
  if (loading_.count(name)) {
    if (env_.engineError) EngineError("ResourceManager: dependency cycle through " + name + "; skipped");
    return nullptr;
  }
  const res::DependencyManifest* manifest =
      name.find("component") != std::string::npos ? compManifest.get() : moduelManifest.get();
  loading_.insert(name);
  // The mark has to be removed on a throw as well; left behind, it would make each later load of
  // this bundle look like a dependency cycle and return null.
  try {
    LoadDependencies(name, manifest);
  } catch (...) {
    loading_.erase(name);
    throw;
  }
  loading_.erase(name);

  const std::string path = DataPath() + *folder + name;
  std::error_code ec;
  // A missing file is not cached, so a later call looks for it again, after going through the
  // dependencies once more.
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  std::vector<uint8_t> bytes;
  std::unique_ptr<res::ResourceBundle> bundle;
  if (!ReadFile(path, &bytes)) {
    EngineError("ResourceManager: cannot read " + path);
  } else {
    std::string error;
    bundle = res::ResourceBundle::OpenScrambled(std::move(bytes), env_.scrambleKey ? env_.scrambleKey() : "", &error);
    if (!bundle) EngineError("ResourceManager: " + name + ": " + error);
  }
  res::ResourceBundle* raw = bundle.get();
  // A file that exists but could not be read or opened is stored as null. Later calls then return
  // null from the cache without another attempt, until UnLoadResBundle removes the entry.
  bundles[name] = std::move(bundle);
  return raw;
}

// The name must equal the map key exactly, since BundleFileName is not applied here. The null
// check covers entries left by a failed open.
void ResourceLoads::UnLoadResBundle(const std::string& name) {
  auto it = bundles.find(name);
  if (it == bundles.end()) return;
  if (it->second) it->second->Unload(true);
  bundles.erase(it);
}

void ResourceLoads::UnLoadRes(const std::string& name) {
  for (auto it = objs.begin(); it != objs.end();) {
    if (res::ContainsIgnoreCase(it->first, name))
      it = objs.erase(it);
    else
      ++it;
  }
}

void ResourceLoads::RemoveResBundByGame(const std::string& gameName) {
  // Names are collected first because UnLoadResBundle erases from the map, which would invalidate
  // the iterator of a loop running over it.
  std::vector<std::string> names;
  for (const auto& [n, _] : bundles)
    if (res::ContainsIgnoreCase(n, gameName)) names.push_back(n);
  for (const std::string& n : names) UnLoadResBundle(n);
  UnLoadRes(gameName);
}

// ---------------------------------------------------------------- typed loaders

res::Sprite* ResourceLoads::LoadAssetSprite(const std::string& resPath) { return LoadAsset<res::Sprite>(resPath); }

std::optional<std::vector<Ref<res::Sprite>>> ResourceLoads::LoadAssetSprites(const std::string& resPath) {
  return LoadAssets<res::Sprite>(resPath);
}

res::Texture* ResourceLoads::LoadAssetTexture(const std::string& resPath) { return LoadAsset<res::Texture>(resPath); }

// LoadAsset logs its own line outside debug mode, so a missing font normally gives two lines; in
// debug mode this is the only one.
res::Font* ResourceLoads::LoadFontAssetBundle(const std::string& resPath) {
  res::Font* f = LoadAsset<res::Font>(resPath);
  if (!f) LogError("-------font------LoadAsset fail--resName:" + resPath);
  return f;
}

// Three cases end in null and the same log line: the template asset did not load, no
// instantiateTemplate hook is set, or the hook returned null.
engine::Object* ResourceLoads::TemplateLoad(const std::string& resName, bool copy) {
  res::ObjectTemplate* t = LoadAsset<res::ObjectTemplate>(resName);
  engine::Object* out = nullptr;
  if (t && env_.instantiateTemplate) out = env_.instantiateTemplate(*t, copy);
  if (!out) LogError("-------LoadTemplate------LoadAsset fail--resName:" + resName);
  return out;
}

engine::Object* ResourceLoads::LoadTemplate(const std::string& resName) { return TemplateLoad(resName, true); }
engine::Object* ResourceLoads::LoadTemplateOnly(const std::string& resName) { return TemplateLoad(resName, false); }

res::SkeletonDataAsset* ResourceLoads::LoadSkeletonDataAsset(const std::string& resName) {
  auto* a = LoadAsset<res::SkeletonDataAsset>(resName);
  if (!a) LogError("-------LoadSkeletonDataAsset------LoadAsset fail--resName:" + resName);
  return a;
}

res::Material* ResourceLoads::LoadMaterial(const std::string& resName) {
  auto* a = LoadAsset<res::Material>(resName);
  if (!a) LogError("-------LoadMaterial------LoadAsset fail--resName:" + resName);
  return a;
}

res::AnimatorController* ResourceLoads::LoadController(const std::string& resName) {
  auto* a = LoadAsset<res::AnimatorController>(resName);
  if (!a) LogError("-------LoadController------LoadAsset fail--resName:" + resName);
  return a;
}

// ---------------------------------------------------------------- batch loads

void ResourceLoads::LoadTemplates(const std::string& abName, const std::vector<std::string>& assetNames,
                                  const AssetListCallback& func) {
  // Assets that fail are left out, so the list can be shorter than assetNames and positions need
  // not match. The routine version keeps an empty entry instead.
  std::vector<Ref<Asset>> found;
  for (const std::string& n : assetNames)
    if (Asset* a = LoadAsset<Asset>(abName + n)) found.emplace_back(a);
  if (func) func(found);
}

// The progress of one batch between steps. index is the next name to handle, and pending with
// pendingKey describes the single request in flight; results gains one entry per handled name, in
// the order of names.
struct ResourceLoads::BatchState {
  std::string abName;
  std::vector<std::string> names;
  AssetListCallback finish;
  AssetCallback oneFinish;
  std::vector<Ref<Asset>> results;
  size_t index = 0;
  std::shared_ptr<res::AssetRequest> pending;
  std::string pendingKey;
};

void ResourceLoads::LoadTemplatesAsync(const std::string& abName, const std::vector<std::string>& assetNames,
                                       AssetListCallback callbackFinish) {
  StartBatch(abName, assetNames, std::move(callbackFinish), nullptr);
}

void ResourceLoads::PreLoadTemplatesAsync(const std::string& abName, const std::vector<std::string>& assetNames,
                                          AssetListCallback callbackFinish, AssetCallback callbackOneFinish) {
  StartBatch(abName, assetNames, std::move(callbackFinish), std::move(callbackOneFinish));
}

// In debug mode no routine starts: the finish callback gets an empty list before this returns, and
// callbackOneFinish is not called. Without a routine runner only an error is logged and neither
// callback runs.
void ResourceLoads::StartBatch(const std::string& abName, const std::vector<std::string>& assetNames,
                               AssetListCallback callbackFinish, AssetCallback callbackOneFinish) {
  if (DebugMode()) {
    for (const std::string& n : assetNames) LoadDebugModeAsset<Asset>(abName + n);
    if (callbackFinish) callbackFinish({});
    return;
  }
  auto s = std::make_shared<BatchState>();
  s->abName = abName;
  s->names = assetNames;
  s->finish = std::move(callbackFinish);
  s->oneFinish = std::move(callbackOneFinish);
  // The step shares ownership of the batch state but holds a plain pointer to this object, which
  // must therefore outlive the routine.
  engine::RoutineStep step = [this, s]() { return StepBatch(s); };
  if (env_.startRoutine) {
    env_.startRoutine(std::move(step));
  } else {
    EngineError("ResourceManager: no routine runner; " + std::string(kBatchRoutineName) + " not started");
  }
}

// Handles names until one needs a request, then returns a wait; the next call enters through the
// pending branch, stores that asset and goes on. Returning nullopt ends the routine. With names a
// and b, both uncached and their bundles loadable, the first call requests a, the second stores a
// and requests b, and the third stores b and calls finish.
std::optional<engine::Wait> ResourceLoads::StepBatch(const std::shared_ptr<BatchState>& s) {
  // The asset may be null here. It is still recorded, which keeps results in line with names, and
  // a null entry in objs makes the next batch request it again.
  if (s->pending) {
    Ref<Asset> asset = s->pending->asset;
    s->pending.reset();
    objs[s->pendingKey] = asset;
    if (s->oneFinish) s->oneFinish(asset);
    s->results.push_back(asset);
    ++s->index;
  }
  while (s->index < s->names.size()) {
    const std::string path = s->abName + s->names[s->index];
    const res::BundleAndFile bf = res::SplitBundlePath(path, "res");
    const std::string stem = res::AssetStem(bf.file);
    res::ResourceBundle* bundle = LoadAssetBundle(bf.bundle);
    if (!bundle) {
      s->results.emplace_back();
      LogError(std::string(kBatchRoutineName) + " ----从" + bf.bundle + "中获取：" + bf.file + "---失败！");
      ++s->index;
      continue;
    }
    const std::string key = res::AssetKey(bf.bundle, env_.ext, stem);
    auto it = objs.find(key);
    if (it == objs.end() || !it->second) {
      s->pending = bundle->LoadAssetAsync(res::ToLowerAscii(stem), &res::IsA<Asset>);
      s->pendingKey = key;
      auto req = s->pending;
      // The condition holds its own share of the request, so it stays valid however the batch
      // state changes.
      return engine::Wait::Until([req] { return req->isDone; });
    }
    // Every loaded asset is more specific than Asset, so a cached one is always reloaded here.
    try {
      // The entry is erased before the reload, so if the load throws the key stays absent and the
      // batch goes on with an empty result.
      objs.erase(it);
      Asset* a = bundle->LoadAsset<Asset>(res::ToLowerAscii(stem));
      objs[key] = Ref<Asset>(a);
      s->results.emplace_back(a);
    } catch (const std::exception& e) {
      EngineError(std::string("ResourceManager.") + kBatchRoutineName + " (" + path + ")");
      EngineError("==============");
      EngineError(e.what());
      s->results.emplace_back();
    }
    ++s->index;
  }
  if (s->finish) {
    // The callback is moved out of the state first, so the batch no longer holds it while it runs.
    AssetListCallback finish = std::move(s->finish);
    finish(s->results);
  }
  return std::nullopt;
}

}  // namespace framework
