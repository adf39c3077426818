/*
 * Walks a source folder, assigns each accepted file to a bundle by its path, and writes the
 * bundles out. Everything is first gathered into maps keyed by bundle file name: one holds the
 * declared dependencies, one the writers and one the output places. Once all files are read, each
 * writer gets its dependencies, is built and is saved, and an optional dependency manifest
 * follows. The shared key is what joins the maps, so names from bundle-deps.json and names derived
 * from paths must pass through the same BundleFileName rule.
 */
#include "tools/bundle-pack/pack_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/res/assets.h"
#include "engine/res/bundle_names.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace tools::bundle_pack {

namespace fs = std::filesystem;
using nlohmann::json;
namespace res = engine::res;

namespace {

// The check after the copy catches a read that breaks off midway, so a truncated file is not
// packed as if complete. An empty file is valid and gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

json ReadJson(const fs::path& p) {
  // With exceptions turned off, bad input comes back as a discarded value, which lets the error
  // name the file.
  json j = json::parse(ReadAll(p), nullptr, false);
  if (j.is_discarded()) throw std::runtime_error(p.string() + ": not valid JSON");
  return j;
}

// Refuses cycles at build time: the loader copes with them, but content should not ship one.
void CheckNoCycle(const std::map<std::string, std::vector<std::string>>& deps) {
  // Depth-first search. With a -> b -> a, visiting a marks it 1, then b is marked 1, and coming
  // back to a finds 1 and throws. Two bundles sharing a dependency are fine, because the second
  // arrival finds it at 2. A name without an entry of its own counts as a leaf.
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::function<void(const std::string&)> visit = [&](const std::string& n) {
    int& s = state[n];
    if (s == 2) return;
    if (s == 1) throw std::runtime_error("bundle-deps.json: dependency cycle through " + n);
    s = 1;
    auto it = deps.find(n);
    if (it != deps.end())
      for (const std::string& d : it->second) visit(d);
    state[n] = 2;
  };
  for (const auto& [n, _] : deps) visit(n);
}

}  // namespace

std::vector<PackedBundle> PackFolder(const PackOptions& o) {
  if (o.kind != "res" && o.kind != "lua") throw std::runtime_error("unknown kind '" + o.kind + "' (res or lua)");
  if (!o.plain && o.key.empty()) throw std::runtime_error("no scramble key given (or pack plain)");
  const fs::path src(o.sourceDir);
  if (!fs::is_directory(src)) throw std::runtime_error("source folder " + o.sourceDir + " does not exist");

  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), src).generic_string();
    // Only the bundle-deps.json in the root is skipped; one in a subfolder stays in the list like
    // any other file.
    if (rel == "bundle-deps.json" || EndsWith(rel, ".meta.json")) continue;
    files.push_back(std::move(rel));
  }
  // Directory iteration has no specified order. Sorting fixes the order of assets inside each
  // bundle, and so the bytes of the result.
  std::sort(files.begin(), files.end());

  std::map<std::string, std::vector<std::string>> deps;
  if (fs::exists(src / "bundle-deps.json")) {
    json d = ReadJson(src / "bundle-deps.json");
    if (!d.is_object()) throw std::runtime_error("bundle-deps.json: not an object");
    for (auto it = d.begin(); it != d.end(); ++it) {
      if (!it.value().is_array()) throw std::runtime_error("bundle-deps.json: " + it.key() + ": not a list");
      // Keys that end up as the same bundle file name share one list, and their dependencies are
      // appended to it.
      auto& list = deps[res::BundleFileName(res::ToLowerAscii(it.key()), o.ext)];
      for (const json& x : it.value()) {
        if (!x.is_string()) throw std::runtime_error("bundle-deps.json: " + it.key() + ": not a list of names");
        list.push_back(res::BundleFileName(res::ToLowerAscii(x.get<std::string>()), o.ext));
      }
    }
    CheckNoCycle(deps);
  }

  std::map<std::string, BundleWriter> bundles;  // by bundle file name
  std::map<std::string, std::string> places;
  for (const std::string& rel : files) {
    std::string bundle, assetName, file, type;
    if (o.kind == "lua") {
      if (!EndsWith(rel, ".lua")) continue;
      // Drops the four characters of ".lua", so "ui/main.lua" is looked up as "ui/main".
      res::ScriptAsset sa = res::ScriptAssetFor(rel.substr(0, rel.size() - 4));
      bundle = sa.bundle;
      assetName = file = sa.asset;
      type = res::asset_type::kText;
    } else {
      res::BundleAndFile bf = res::SplitBundlePath(rel, "res");
      bundle = bf.bundle;
      file = bf.file;
      type = res::AssetTypeForFile(file);
      if (type.empty()) throw std::runtime_error(rel + ": no asset type for this file extension");
      assetName = res::AssetNameForFile(file);
    }
    // A forced bundle name overrides the path rule. Entry names lose their folders, so
    // "x/icon.png" becomes "icon.png", and two files that then share a name make the build throw.
    // The asset name keeps the value computed above.
    if (!o.bundleName.empty()) {
      bundle = res::ToLowerAscii(o.bundleName);
      file = fs::path(file).filename().string();
    }
    const std::string bundleFile = res::BundleFileName(bundle, o.ext);
    // The place is worked out once, from the first file that joins the bundle; later files only
    // append. With flat or a forced bundle name the folder stays empty, which puts the bundle
    // straight into the output folder and skips the check that it has a place.
    if (!places.count(bundleFile)) {
      std::string folder;
      if (!o.flat && o.bundleName.empty()) {
        if (o.kind == "lua") {
          folder = res::ScriptBundleFolder(bundleFile);
        } else {
          auto f = res::ResourceBundleFolder(bundleFile);
          if (!f)
            throw std::runtime_error(rel + ": bundle " + bundleFile +
                                     " has no place in the data folder (its path needs a component or "
                                     "_AssetsBundleRes folder)");
          folder = *f;
        }
      }
      places[bundleFile] = folder + bundleFile;
      bundles.emplace(bundleFile, BundleWriter(bundleFile));
    }
    AssetSpec spec;
    spec.name = assetName;
    spec.type = type;
    spec.file = file;
    spec.bytes = ReadAll(src / rel);
    if (type == res::asset_type::kTexture) {
      // Every texture carries one sprite of its own name unless its meta file lists them.
      spec.subs.push_back({assetName, res::asset_type::kSprite, json()});
    }
    // The suffix follows the full file name, extension included: "ui/icon.png" is described by
    // "ui/icon.png.meta.json".
    const fs::path metaFile = src / (rel + ".meta.json");
    if (fs::exists(metaFile)) {
      json m = ReadJson(metaFile);
      if (m.contains("meta")) spec.meta = m["meta"];
      if (m.contains("sub")) {
        if (!m["sub"].is_array()) throw std::runtime_error(metaFile.string() + ": 'sub' is not a list");
        // The list replaces the default sprite rather than adding to it, so an empty "sub" leaves
        // a texture with no sprites.
        spec.subs.clear();
        for (const json& s : m["sub"]) {
          if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            throw std::runtime_error(metaFile.string() + ": a sub-asset has no name");
          spec.subs.push_back({s["name"].get<std::string>(), res::asset_type::kSprite,
                               s.contains("meta") ? s["meta"] : json()});
        }
      }
    }
    bundles.at(bundleFile).Add(std::move(spec));
  }

  std::vector<PackedBundle> out;
  for (auto& [bundleFile, writer] : bundles) {
    // Dependencies must be attached before the build, because the manifest is generated there.
    // They are stored as bare file names, without the "res/" prefix used in the dependency
    // manifest.
    if (auto it = deps.find(bundleFile); it != deps.end())
      for (const std::string& d : it->second) writer.AddDependency(d);
    const std::vector<uint8_t> bytes = o.plain ? writer.Build() : writer.BuildScrambled(o.key);
    // Bundles are written one at a time, so an error in a later one leaves the earlier ones on
    // disk.
    WriteFileAtomic((fs::path(o.outputDir) / places[bundleFile]).string(), bytes);
    PackedBundle pb{bundleFile, places[bundleFile], {}};
    for (const AssetSpec& a : writer.assets()) pb.assets.push_back(a.name);
    out.push_back(std::move(pb));
  }

  if (!o.manifestPath.empty()) {
    std::vector<std::pair<std::string, std::vector<std::string>>> direct;
    for (const auto& [bundleFile, _] : bundles) {
      std::vector<std::string> d;
      if (auto it = deps.find(bundleFile); it != deps.end())
        for (const std::string& x : it->second) d.push_back("res/" + x);
      // A bundle without declared dependencies is still listed, with an empty list.
      direct.emplace_back("res/" + bundleFile, std::move(d));
    }
    // Bundles named only as dependencies still get an entry, so lookups of them succeed.
    for (const auto& [n, list] : deps)
      if (!bundles.count(n)) {
        std::vector<std::string> d;
        for (const std::string& x : list) d.push_back("res/" + x);
        direct.emplace_back("res/" + n, std::move(d));
      }
    const fs::path mp(o.manifestPath);
    // The folder part of the manifest path decides only where the file goes: "res/deps.bnd" is
    // written into "res" but its bundle name is "deps.bnd". It is built plain whatever the key
    // options say.
    WriteFileAtomic((fs::path(o.outputDir) / mp).string(), BuildDependencyManifestBundle(mp.filename().string(), direct));
  }
  return out;
}

}  // namespace tools::bundle_pack
