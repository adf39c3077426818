#pragma once
// Where the scripts' Lua files come from: the search folders (development) or the scrambled
// script bundles of the data folder, each loaded on first demand and kept by key.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/vm.h"
#include "engine/res/bundle.h"

namespace framework {

// The key that script and resource bundles of the data folder are scrambled with (the root
// object's pingValue_2; never empty: an empty key is refused).
const std::string& BundleScrambleKey();
void SetBundleScrambleKey(std::string key);

// Descrambles bundle bytes with that key and opens them; null (and one error line naming
// `name`) when they are no bundle.
std::unique_ptr<engine::res::ResourceBundle> DeEnctyAssetBundle(std::vector<uint8_t> bytes, const std::string& name);

class LuaLoader : public engine::lua::LuaFileSource {
 public:
  // Becomes LuaFileSource::Instance(); beZip follows AppConst.LuaBundleMode.
  LuaLoader();
  ~LuaLoader() override;

  // Bundle key -> loaded bundle; a null entry is a file that existed but did not load.
  std::map<std::string, std::unique_ptr<engine::res::ResourceBundle>> zipMap;

  // The key of a bundle name: every "lua/" and every bundle extension removed, lower-cased.
  static std::string BundleKey(const std::string& bundleName);

  // Reads the file (when it exists) and keeps the bundle it holds under the name's key; an
  // earlier bundle of that key is unloaded first.
  void AddBundle(const std::string& bundleName, const std::string& filePath);
  // Unloads the held bundle of the name's key with its loaded objects; it loads again on demand.
  void ReloadLuaBundle(const std::string& bundleName, const std::string& filePath);

  std::optional<engine::lua::LuaBytes> ReadFile(const std::string& fileName) override;
  void Dispose() override;

  // The bundle of a name, loaded from its data-folder location on first use; null when the file
  // is missing (not remembered) or does not load (remembered).
  engine::res::ResourceBundle* LoadLuaBundle(const std::string& bundleName);
  // The bytes of a Lua file inside its script bundle, or nothing.
  std::optional<engine::lua::LuaBytes> ReadZipFile(const std::string& fileName);
  // True when the key was held; unloads it with everything loaded from it.
  bool UnloadLuaBundle(const std::string& key);
  // Unloads every held bundle whose key contains the game name in lower case.
  void RemoveLuaBundByGame(const std::string& gameName);
};

}  // namespace framework
