#pragma once
// Builds bundle files: a zip archive with manifest.json first, then the asset files, optionally
// scrambled. Used by the bundle-pack tool and by tests that need fixtures.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools::bundle_pack {

struct SubAssetSpec {
  std::string name;
  std::string type;  // "Sprite"
  nlohmann::json meta;
};

struct AssetSpec {
  std::string name;  // asset name, caller's case
  std::string type;  // a type tag of engine/res/assets.h
  std::string file;  // file name with extension; also the zip entry name
  std::string bytes;
  nlohmann::json meta;  // null when none
  std::vector<SubAssetSpec> subs;
};

class BundleWriter {
 public:
  explicit BundleWriter(std::string bundleName = "") : name_(std::move(bundleName)) {}

  void SetName(std::string name) { name_ = std::move(name); }
  AssetSpec& Add(AssetSpec spec);
  // Shorthand: name, type and file, with the file's bytes.
  AssetSpec& Add(std::string name, std::string type, std::string file, std::string bytes);
  void AddDependency(std::string bundleFile) { deps_.push_back(std::move(bundleFile)); }

  // The manifest.json this bundle gets.
  nlohmann::json Manifest() const;

  // The plain container bytes; throws std::runtime_error when libzip fails or two assets share
  // one file name. Byte-for-byte reproducible for the same input.
  std::vector<uint8_t> Build() const;
  // The same with a given manifest.json text in place of Manifest() (for tests of bad bundles).
  std::vector<uint8_t> BuildWithManifest(const std::string& manifestText) const;
  // The same, scrambled with key (throws on an empty key).
  std::vector<uint8_t> BuildScrambled(std::string_view key) const;

  const std::vector<AssetSpec>& assets() const { return assets_; }

 private:
  std::string name_;
  std::vector<AssetSpec> assets_;
  std::vector<std::string> deps_;
};

// A dependency-manifest bundle: one asset of type DependencyManifest listing, for each
// "res/<bundle file>", its direct dependencies in the same form.
std::vector<uint8_t> BuildDependencyManifestBundle(
    const std::string& bundleName, const std::vector<std::pair<std::string, std::vector<std::string>>>& direct);

// Writes bytes to path through a temporary file and a rename, creating parent folders, so a
// failed write never leaves half a bundle.
void WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tools::bundle_pack
