#pragma once
// How a resource path or a Lua file path becomes a bundle name and an asset name, where each
// bundle file lies under the data folder, and the key of the asset caches. Pure functions: the
// packer and the runtime share them, so the content build and the loader always agree.

#include <optional>
#include <string>
#include <string_view>

namespace engine::res {

// The bundle file extension used by the demo content and the packer's default.
// The bundle file extension is the build setting kBundleExtension (engine/res/bundle_settings.h).

struct BundleAndFile {
  std::string bundle;  // lower case, without extension
  std::string file;    // caller's case, with extension
};

// prefix "res" for resources, "lua" for Lua files. The last "/" splits folder and file only when
// it stands at position 1 or later; the folder is lower-cased with "/" turned into "_".
BundleAndFile SplitBundlePath(std::string_view path, std::string_view prefix = "res");

// name + ext unless name already ends with ext.
std::string BundleFileName(std::string_view name, std::string_view ext);

// The file name cut before its last "." when that "." is not the first character.
std::string AssetStem(std::string_view file);

// bundle name + ext + stem, in the caller's case.
std::string AssetKey(std::string_view bundle, std::string_view ext, std::string_view stem);

// Folder (relative to the data folder, ending in "/") of a resource bundle file; none when the
// name holds neither "component" nor "__assetsbundleres".
std::optional<std::string> ResourceBundleFolder(std::string_view bundleFile);

// Folder (relative to the data folder, ending in "/") of a script bundle file.
std::string ScriptBundleFolder(std::string_view bundleFile);

// The script bundle and asset of a Lua file path ("CsLinkLua/Message" gives the bundle
// "lua_cslinklua" and the asset "Message.lua.bytes").
struct ScriptAsset {
  std::string bundle;
  std::string asset;
};
ScriptAsset ScriptAssetFor(std::string_view luaPath);

// ASCII case-insensitive helpers shared by the caches.
std::string ToLowerAscii(std::string_view s);
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace engine::res
