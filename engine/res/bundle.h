#pragma once
// A resource bundle: a zip archive (read from memory) holding manifest.json and the asset files.
// manifest.json lists each asset's name, type and file (and a texture's sprites), and the
// bundle's own dependencies. Assets are decoded on first load and owned by the bundle; unloading
// with unloadAllLoadedObjects destroys them, otherwise they outlive the bundle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/res/assets.h"

namespace engine::res {

class ResourceBundle;

// Pending asynchronous asset load; completed by PumpAsyncLoads at the start of the next frame.
struct AssetRequest {
  bool isDone = false;
  Ref<Asset> asset;
};

// Requested asset type: "is-a" test on a decoded asset.
using AssetTypeTest = bool (*)(const Asset*);
template <class T>
bool IsA(const Asset* a) {
  return dynamic_cast<const T*>(a) != nullptr;
}

class ResourceBundle final : public Object {
 public:
  ~ResourceBundle() override;

  // Opens plain (already descrambled) bundle bytes. Returns null and sets *error when the bytes
  // are not a bundle: not a zip archive, no or bad manifest.json, or an asset file missing.
  static std::unique_ptr<ResourceBundle> Open(std::vector<uint8_t> bytes, std::string* error);

  // Descrambles then opens; null (with *error) for an empty key or bytes that are not a bundle.
  static std::unique_ptr<ResourceBundle> OpenScrambled(std::vector<uint8_t> bytes, std::string_view key,
                                                       std::string* error);

  // Reads and opens a bundle file; a scrambled one when key is given.
  static std::unique_ptr<ResourceBundle> OpenFile(const std::string& path, std::optional<std::string_view> key,
                                                  std::string* error);

  // First asset whose name or file equals `name` (ASCII case-insensitively) and that is-a T,
  // else the first such sub-asset of a matching asset; null when none.
  Asset* LoadAsset(std::string_view name, AssetTypeTest isA);
  template <class T>
  T* LoadAsset(std::string_view name) {
    return static_cast<T*>(LoadAsset(name, &IsA<T>));
  }

  // The matching asset (when it is-a T) followed by its sub-assets that are-a T; nullopt when no
  // asset of that name exists (an empty list when it exists but nothing is a T).
  std::optional<std::vector<Asset*>> LoadAssetWithSubAssets(std::string_view name, AssetTypeTest isA);

  // Queues a load; the request completes in the next PumpAsyncLoads.
  std::shared_ptr<AssetRequest> LoadAssetAsync(std::string_view name, AssetTypeTest isA);

  // Drops the archive. With unloadAllLoadedObjects, every asset loaded from it is destroyed.
  void Unload(bool unloadAllLoadedObjects);
  bool IsUnloaded() const { return unloaded_; }

  const std::string& bundleName() const { return bundleName_; }
  const std::vector<std::string>& dependencies() const { return dependencies_; }
  std::vector<std::string> GetAllAssetNames() const;

  // Number of LoadAsset / LoadAssetWithSubAssets calls that found an entry; lets tests tell a
  // cache hit from a reload.
  int loadCount() const { return loadCount_; }

  std::string ToString() const override;

 private:
  struct SubEntry {
    std::string name;
    std::string type;
    nlohmann::json meta;
  };
  struct Entry {
    std::string name;
    std::string type;
    std::string file;
    std::string data;  // zip entry name
    nlohmann::json meta;
    std::vector<SubEntry> subs;
    bool decoded = false;
    Asset* main = nullptr;
    std::vector<Asset*> subAssets;
  };

  ResourceBundle() = default;
  bool Decode(Entry& e);
  std::vector<Entry*> Matches(std::string_view name);

  struct Archive;
  std::unique_ptr<Archive> archive_;
  std::string bundleName_;
  std::vector<std::string> dependencies_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Asset>> owned_;
  bool unloaded_ = false;
  int loadCount_ = 0;
};

// Completes every request queued before this call (requests queued meanwhile wait for the next
// one). The frame loop calls it once per frame, on the main thread.
void PumpAsyncLoads();
size_t PendingAsyncLoads();

// Destroys assets that outlived their bundles (bundles unloaded without destroying them).
void UnloadUnusedAssets();

}  // namespace engine::res
