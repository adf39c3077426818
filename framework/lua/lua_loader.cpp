/*
 * Supplies Lua files from search folders or from script bundles, as beZip decides on each
 * ReadFile. In bundle mode the file name is mapped to a bundle and an asset, and LoadLuaBundle
 * takes the bundle from zipMap or reads and descrambles it. AddBundle fills the same map ahead of
 * demand. The scramble key is shared by the whole process and must be set before the bundles that
 * need it are opened.
 */
#include "framework/lua/lua_loader.h"

#include <vector>

#include "engine/res/bundle_names.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/config.h"
#include "engine/io/log.h"
#include "framework/util/util.h"

namespace framework {

using engine::lua::LuaBytes;
using engine::res::ResourceBundle;

namespace {

std::string& KeyStore() {
  static std::string key(engine::res::kDefaultBundleScrambleKey);
  return key;
}

void EraseAll(std::string& s, const std::string& what) {
  // An empty pattern is found at position 0 every time, so the loop below would never end.
  if (what.empty()) return;
  // Each search starts at the front again, so a match formed by a cut goes too: removing "lua/"
  // from "lulua/a/" leaves nothing.
  for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
}

void UnloadBundle(std::unique_ptr<ResourceBundle>& b) {
  if (b) b->Unload(true);
  b.reset();
}

}  // namespace

std::unique_ptr<ResourceBundle> DeEnctyAssetBundle(std::vector<uint8_t> bytes, const std::string& name) {
  std::string error;
  auto bundle = ResourceBundle::OpenScrambled(std::move(bytes), BundleScrambleKey(), &error);
  if (!bundle) engine::Log::Error("script bundle " + name + " does not load: " + error);
  return bundle;
}

const std::string& BundleScrambleKey() { return KeyStore(); }
void SetBundleScrambleKey(std::string key) {
  if (!key.empty()) KeyStore() = std::move(key);
}

LuaLoader::LuaLoader() {
  SetInstance(this);
  beZip = AppConst::LuaBundleMode;
}

LuaLoader::~LuaLoader() {
  Dispose();
  // A loader made later may have taken over as the instance, and its registration must stay.
  if (Instance() == this) SetInstance(nullptr);
}

void LuaLoader::Dispose() {
  for (auto& [key, bundle] : zipMap) UnloadBundle(bundle);
  zipMap.clear();
}

std::string LuaLoader::BundleKey(const std::string& bundleName) {
  std::string key = bundleName;
  // The removals run before lower-casing and match case exactly: "lua/Login" gives "login", but
  // "Lua/Login" gives "lua/login".
  EraseAll(key, "lua/");
  EraseAll(key, std::string(engine::res::kBundleExtension));
  return engine::res::ToLowerAscii(key);
}

void LuaLoader::AddBundle(const std::string& bundleName, const std::string& filePath) {
  auto bytes = Util::ReadBytes(filePath);
  if (!bytes) return;
  std::unique_ptr<ResourceBundle> bundle = DeEnctyAssetBundle(std::move(*bytes), bundleName);
  // When the new file does not open, the bundle already held under the key stays in use.
  if (!bundle) return;
  auto& slot = zipMap[BundleKey(bundleName)];
  UnloadBundle(slot);  // replacing without unloading would leak the old archive
  slot = std::move(bundle);
}

void LuaLoader::ReloadLuaBundle(const std::string& bundleName, const std::string& /*filePath*/) {
  UnloadLuaBundle(BundleKey(bundleName));
}

bool LuaLoader::UnloadLuaBundle(const std::string& key) {
  auto it = zipMap.find(key);
  if (it == zipMap.end()) return false;
  UnloadBundle(it->second);
  zipMap.erase(it);
  return true;
}

void LuaLoader::RemoveLuaBundByGame(const std::string& gameName) {
  const std::string game = engine::res::ToLowerAscii(gameName);
  for (auto it = zipMap.begin(); it != zipMap.end();) {
    // An empty game name is found in every key and so unloads all bundles.
    if (it->first.find(game) != std::string::npos) {
      UnloadBundle(it->second);
      it = zipMap.erase(it);
    } else {
      ++it;
    }
  }
}

ResourceBundle* LuaLoader::LoadLuaBundle(const std::string& bundleName) {
  // The name serves as the key unchanged, so it must already have the form BundleKey produces to
  // find a bundle stored by AddBundle.
  if (auto it = zipMap.find(bundleName); it != zipMap.end()) return it->second.get();
  const std::string file =
      engine::res::BundleFileName(bundleName, engine::res::kBundleExtension);
  const std::string path = Util::DataPath() + engine::res::ScriptBundleFolder(file) + file;
  auto bytes = Util::ReadBytes(path);
  if (!bytes) return nullptr;
  // The slot is created before the open, so a failure leaves a null entry that stops further reads
  // until it is unloaded or replaced.
  auto& slot = zipMap[bundleName];
  slot = DeEnctyAssetBundle(std::move(*bytes), file);
  return slot.get();
}

std::optional<LuaBytes> LuaLoader::ReadZipFile(const std::string& fileName) {
  engine::res::ScriptAsset where = engine::res::ScriptAssetFor(fileName);
  ResourceBundle* bundle = LoadLuaBundle(where.bundle);
  if (!bundle) return std::nullopt;
  auto* text = bundle->LoadAsset<engine::res::TextAsset>(where.asset);
  if (!text) return std::nullopt;
  const std::string& b = text->bytes();
  return LuaBytes(b.data(), b.size());
}

std::optional<LuaBytes> LuaLoader::ReadFile(const std::string& fileName) {
  NotifyLoaded(fileName);
  if (beZip) return ReadZipFile(fileName);
  std::optional<std::string> path = FindFile(fileName);
  if (!path) return std::nullopt;
  auto bytes = Util::ReadBytes(*path);
  if (!bytes) return std::nullopt;
  return LuaBytes(std::move(*bytes));
}

}  // namespace framework
