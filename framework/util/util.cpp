// Util's version texts; paths, files and folders are in util_paths.cpp, util_files.cpp and util_folders.cpp.
#include "framework/util/util.h"

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/core/version_vo.h"

namespace framework::Util {

namespace {

// Guards g_builtin, which may be replaced on one thread while another takes a copy.
std::mutex g_builtin_mutex;
std::function<std::optional<std::string>(const std::string&)> g_builtin;

}  // namespace

// ---- version ----

void SetBuiltinTextSource(std::function<std::optional<std::string>(const std::string&)> source) {
  std::lock_guard lock(g_builtin_mutex);
  g_builtin = std::move(source);
}

// Copies the source under the lock and calls it after release, so a slow source holds up nobody
// and one that calls SetBuiltinTextSource does not deadlock on this non-recursive mutex.
std::string GetZipVersionNum() {
  std::function<std::optional<std::string>(const std::string&)> source;
  {
    std::lock_guard lock(g_builtin_mutex);
    source = g_builtin;
  }
  // An unset source and one that finds no text end alike, in the throw below.
  std::optional<std::string> text = source ? source("versionInfo") : std::nullopt;
  if (!text) throw std::runtime_error("built-in resource \"versionInfo\" not found");
  VersionVo v(*text);
  // Versions 3 and 12 give "3_12".
  return std::to_string(v.CurrentVersion()) + "_" + std::to_string(v.ResVersion());
}

}  // namespace framework::Util
