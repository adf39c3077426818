// Archives from outside: any bytes either extract inside the destination or give a clear error.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/io/log.h"
#include "framework/zip/zip_helper.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder for the run, removed when the process ends.
  struct Folder {
    fs::path path;
    Folder() {
      engine::Log::SetStderrEnabled(false);
      framework::ZipLimits::Current() = {256, 1 << 20, 1000, 1 << 16};
      std::string tmpl = (fs::temp_directory_path() / "fh_fuzz_zip_XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder;
  const fs::path& root = folder.path;
  const fs::path archive = root / "in.zip";
  const fs::path dest = root / "out";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    framework::ZipHelper::Extract(archive.string(), dest.string() + "/", false, nullptr);
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  // Nothing may land beside the destination.
  for (const auto& e : fs::directory_iterator(root))
    if (e.path() != archive && e.path() != dest) std::abort();
  fs::remove_all(dest);
  return 0;
}
