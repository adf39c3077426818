/*
 * Turns resource and Lua paths into bundle names, asset names and data folders by plain string
 * work, with no state and no file access. A Lua path goes through the same splitter as a resource
 * path and then gains its suffixes. The two folder functions work the other way, reading a folder
 * back out of a bundle file name; their searches are case-sensitive, matching the lower-cased
 * folder part the splitter makes.
 */
#include "engine/res/bundle_names.h"

#include <algorithm>

namespace engine::res {

namespace {
// Only A to Z change, so the result does not depend on the locale and UTF-8 bytes pass through
// untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string RemoveAll(std::string s, std::string_view what) {
  // An empty pattern is found at every position and erases nothing, so the loop would never end.
  if (what.empty()) return s;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
  return s;
}
}  // namespace

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
  // Needed when both texts are empty: the search would return end() and report no match.
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
  return it != haystack.end();
}

BundleAndFile SplitBundlePath(std::string_view path, std::string_view prefix) {
  BundleAndFile out{std::string(prefix), std::string(path)};
  const size_t slash = path.rfind('/');
  // With prefix "res", "UI/Icons/A.png" gives bundle "res_ui_icons" and file "A.png"; "/A.png"
  // stays whole under the bare prefix.
  if (slash != std::string_view::npos && slash >= 1) {
    std::string folder = ToLowerAscii(path.substr(0, slash));
    std::replace(folder.begin(), folder.end(), '/', '_');
    out.bundle += "_" + folder;
    out.file = std::string(path.substr(slash + 1));
  }
  return out;
}

std::string BundleFileName(std::string_view name, std::string_view ext) {
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // ext.
  if (name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext) return std::string(name);
  return std::string(name) + std::string(ext);
}

std::string AssetStem(std::string_view file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot < 1) return std::string(file);
  return std::string(file.substr(0, dot));
}

std::string AssetKey(std::string_view bundle, std::string_view ext, std::string_view stem) {
  return std::string(bundle) + std::string(ext) + std::string(stem);
}

std::optional<std::string> ResourceBundleFolder(std::string_view bundleFile) {
  if (bundleFile.find("component") != std::string_view::npos) return std::string("component/res/");
  const size_t cut = bundleFile.find("__assetsbundleres");
  if (cut == std::string_view::npos) return std::nullopt;
  // "res_gamemodule_shop__assetsbundleres" is cut to "res_gamemodule_shop" and gives "shop/res/".
  return RemoveAll(std::string(bundleFile.substr(0, cut)), "res_gamemodule_") + "/res/";
}

std::string ScriptBundleFolder(std::string_view bundleFile) {
  // "lua_shop_script" gives "shop/lua/"; a name with "component" but no "_script" still gets
  // "lua/".
  const size_t script = bundleFile.find("_script");
  if (script != std::string_view::npos) {
    if (bundleFile.find("component") != std::string_view::npos) return "component/lua/";
    return RemoveAll(std::string(bundleFile.substr(0, script)), "lua_") + "/lua/";
  }
  return "lua/";
}

ScriptAsset ScriptAssetFor(std::string_view luaPath) {
  BundleAndFile bf = SplitBundlePath(luaPath, "lua");
  std::string file = bf.file;
  if (file.size() < 4 || file.substr(file.size() - 4) != ".lua") file += ".lua";
  return {bf.bundle, file + ".bytes"};
}

}  // namespace engine::res
