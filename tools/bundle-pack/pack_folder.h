#pragma once
// Packs a source folder into bundle files laid out as the data folder expects. Every file's path
// relative to the source folder is its resource path (or Lua path), so the bundle name rule
// decides which bundle it joins and where that bundle lies.

#include <string>
#include <vector>

namespace tools::bundle_pack {

struct PackOptions {
  std::string sourceDir;
  std::string outputDir;
  std::string kind = "res";  // "res": resource bundles; "lua": script bundles from *.lua
  std::string ext = ".bnd";
  std::string key;           // scramble key; ignored when plain
  bool plain = false;        // write the containers unscrambled (built-in resources)
  bool flat = false;         // every bundle straight into outputDir, not its data-folder place
  std::string manifestPath;  // relative to outputDir; empty: no dependency manifest
  std::string bundleName;    // when set: every file into this one bundle, straight into outputDir
};

struct PackedBundle {
  std::string bundleFile;    // e.g. "res_component_ui.bnd"
  std::string relativePath;  // under outputDir
  std::vector<std::string> assets;
};

// Throws std::runtime_error with one clear line on bad input (an unreadable file, a bundle with
// no place in the data folder, an empty key, bad bundle-deps.json, a dependency cycle).
//
// Optional files in the source folder root, not packed themselves:
//   bundle-deps.json  {"<bundle file>": ["<bundle file>", ...]}: each bundle's dependencies.
// Beside an asset, "<file>.meta.json" adds {"meta": {...}, "sub": [{"name", "type", "meta"}]}.
std::vector<PackedBundle> PackFolder(const PackOptions& options);

}  // namespace tools::bundle_pack
