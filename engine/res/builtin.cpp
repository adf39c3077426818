/*
 * Opens one unscrambled bundle and serves assets from it by the last part of a path; until Open
 * succeeds, Load returns null.
 */
#include "engine/res/builtin.h"

#include "engine/res/bundle_names.h"
#include "engine/io/log.h"

namespace engine::res {

bool BuiltinResources::Open(const std::string& path) {
  std::string error;
  bundle_ = ResourceBundle::OpenFile(path, std::nullopt, &error);
  if (!bundle_) Log::Error("built-in resources " + path + ": " + error);
  return bundle_ != nullptr;
}

Asset* BuiltinResources::Load(std::string_view path, AssetTypeTest isA) {
  if (!bundle_) return nullptr;
  const size_t slash = path.rfind('/');
  const std::string file(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The full file name is tried first, so an extension can pick the exact file.
  if (Asset* a = bundle_->LoadAsset(file, isA)) return a;
  return bundle_->LoadAsset(AssetStem(file), isA);
}

}  // namespace engine::res
