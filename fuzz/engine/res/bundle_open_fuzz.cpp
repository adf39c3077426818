// Opens arbitrary bytes as a scrambled bundle and, when they open, loads every asset in every
// way a loader can: typed, with sub-assets, and asynchronously.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/res/bundle.h"
#include "engine/io/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    engine::Log::SetStderrEnabled(false);
    return true;
  }();
  (void)quiet;
  std::string error;
  auto b = engine::res::ResourceBundle::OpenScrambled(std::vector<uint8_t>(data, data + size), "fuzzkey1", &error);
  if (!b) return 0;
  for (const std::string& name : b->GetAllAssetNames()) {
    b->LoadAsset<engine::res::Asset>(name);
    b->LoadAsset<engine::res::Sprite>(name);
    b->LoadAssetWithSubAssets(name, &engine::res::IsA<engine::res::Asset>);
    b->LoadAssetAsync(name, &engine::res::IsA<engine::res::Asset>);
  }
  engine::res::PumpAsyncLoads();
  b->Unload(true);
  engine::res::UnloadUnusedAssets();
  return 0;
}
