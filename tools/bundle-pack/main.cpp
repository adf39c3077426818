// bundle-pack: builds bundle files from a source folder, or shows what a bundle holds.
//
//   bundle-pack --source DIR --out DIR [--kind res|lua] [--ext .bnd] [--manifest REL]
//               (--key-file FILE | --key TEXT | --plain) [--flat] [--name BUNDLE]
//   bundle-pack --dump FILE [--key-file FILE | --key TEXT]

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/res/bundle.h"
#include "tools/bundle-pack/pack_folder.h"

namespace {

int Usage() {
  std::cerr << "usage: bundle-pack --source DIR --out DIR [--kind res|lua] [--ext EXT] [--manifest REL]\n"
               "                   (--key-file FILE | --key TEXT | --plain) [--flat] [--name BUNDLE]\n"
               "       bundle-pack --dump FILE [--key-file FILE | --key TEXT]\n";
  return 2;
}

// Only the first line counts, so a final newline or later text does not become part of the key. A
// carriage return left by Windows line endings is stripped too, while spaces are kept. An empty
// file gives an empty key.
std::string ReadKeyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read key file " + path);
  std::string key;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == '\n')) key.pop_back();
  return key;
}

}  // namespace

// Exits with 0 on success, 2 for wrong usage and 1 for an exception. Options may come in any
// order, and a repeated one overwrites the earlier value.
int main(int argc, char** argv) {
  tools::bundle_pack::PackOptions o;
  std::string dump;
  bool haveKey = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      // Advancing i here keeps the value from being parsed as an option itself. Whatever follows
      // is taken as it stands: "--out --flat" sets the output folder to "--flat".
      auto next = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
        return argv[++i];
      };
      if (a == "--source") o.sourceDir = next();
      else if (a == "--out") o.outputDir = next();
      else if (a == "--kind") o.kind = next();
      else if (a == "--ext") o.ext = next();
      else if (a == "--manifest") o.manifestPath = next();
      else if (a == "--key") { o.key = next(); haveKey = true; }
      else if (a == "--key-file") { o.key = ReadKeyFile(next()); haveKey = true; }
      else if (a == "--plain") o.plain = true;
      else if (a == "--flat") o.flat = true;
      else if (a == "--name") o.bundleName = next();
      else if (a == "--dump") dump = next();
      else return Usage();
    }
    if (!dump.empty()) {
      std::string error;
      // haveKey tells a missing key from an empty one: without a key option the bundle is opened
      // with nullopt, while an empty --key still passes a view. That view borrows o.key.
      auto b = engine::res::ResourceBundle::OpenFile(
          dump, haveKey ? std::optional<std::string_view>(o.key) : std::nullopt, &error);
      if (!b) throw std::runtime_error(dump + ": " + error);
      std::cout << b->bundleName() << "\n";
      for (const std::string& d : b->dependencies()) std::cout << "  needs " << d << "\n";
      for (const std::string& n : b->GetAllAssetNames()) std::cout << "  " << n << "\n";
      return 0;
    }
    // Checked after the dump branch, which needs neither folder. A missing key is left to
    // PackFolder, whose exception ends in exit code 1 rather than 2.
    if (o.sourceDir.empty() || o.outputDir.empty()) return Usage();
    for (const auto& b : tools::bundle_pack::PackFolder(o))
      std::cout << b.relativePath << " (" << b.assets.size() << " assets)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bundle-pack: " << e.what() << "\n";
    return 1;
  }
}
