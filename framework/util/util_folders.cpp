// Util's folder calls: create, delete, clear, measure and copy folders.
#include "framework/util/util.h"

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "engine/io/file_system.h"
#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/core/version_vo.h"
#include "framework/util/util_log.h"

namespace fs = std::filesystem;

namespace framework::Util {

namespace {

// A missing path or a failed status call gives false instead of an exception.
bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Looks at the first level only: a folder holding nothing but subfolders gives false, and so does
// one that cannot be opened.
bool HasFilesDirectlyIn(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) return true;
  return false;
}

}  // namespace

// ---- folder operations ----

void CreateDirectory(const std::string& path) {
  // Whatever follows the last separator counts as a file name: "a/b/c.txt" and "a/b/" both create
  // "a/b", while "a/b" creates only "a". A bare name creates nothing.
  size_t i = path.find_last_of("/\\");
  if (i == std::string::npos || i == 0) return;
  fs::path dir = MapPath(path.substr(0, i));
  if (IsDir(dir)) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create folder " + path.substr(0, i) + ": " + ec.message());
}

bool HasDirectory(const std::string& path) { return IsDir(MapPath(path)); }

void DeleteDirectory(const std::string& path) {
  fs::path p = MapPath(path);
  // A missing folder is no error, and a plain file at this path is left alone.
  if (!IsDir(p)) return;
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) throw std::runtime_error("cannot delete folder " + path + ": " + ec.message());
}

void ClearDirectory(const std::string& path) {
  std::string dir = path;
  if (dir.empty() || dir.back() != '/') dir += "/";
  DeleteDirectory(dir);
  std::error_code ec;
  fs::create_directories(MapPath(dir), ec);
  if (ec) throw std::runtime_error("cannot create folder " + dir + ": " + ec.message());
}

// Sums the regular files of the whole tree in bytes. An error from the iterator ends the walk and
// returns the sum so far.
uint64_t GetDirectoryLength(const std::string& path) {
  fs::path p = MapPath(path);
  if (!IsDir(p)) return 0;
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) {
      auto n = it->file_size(e2);
      // On failure file_size returns the largest uintmax_t, which must not enter the sum.
      if (!e2) total += n;
    }
  }
  return total;
}

std::string GetDirectorySize(const std::string& path) {
  uint64_t n = GetDirectoryLength(path);
  if (n == 0) return "0 k";
  char buf[64];
  double d = static_cast<double>(n);
  if (n < 1048576ull)
    std::snprintf(buf, sizeof buf, "%.2f K", d / 1024.0);
  else if (n < 1073741824ull)
    std::snprintf(buf, sizeof buf, "%.2f M", d / 1048576.0);
  else
    std::snprintf(buf, sizeof buf, "%.2f G", d / 1073741824.0);
  return buf;
}

void CopyFiles(const std::string& sourcePath, const std::string& targetPath) {
  fs::path src = MapPath(sourcePath);
  if (!IsDir(src)) {
    WriteEngineLog(LogType::Error, "请检查文件是否存在！");
    return;
  }
  fs::path dst = MapPath(targetPath);
  std::error_code ec;
  // weakly_canonical accepts a target that does not exist yet, and resolving links and ".." lets
  // the overlap test compare real locations.
  fs::path csrc = fs::weakly_canonical(src, ec);
  fs::path cdst = fs::weakly_canonical(dst, ec);
  if (ec) throw std::runtime_error("cannot resolve folder " + targetPath + ": " + ec.message());
  // Deleting the target would destroy the source when one holds the other.
  auto inside = [](const fs::path& a, const fs::path& b) {
    // "/a/b" against "/a" gives "b" and equal paths give ".", so both count as inside; "/a/c"
    // against "/a/b" gives "../c" and does not.
    auto r = a.lexically_relative(b);
    return !r.empty() && *r.begin() != "..";
  };
  if (inside(csrc, cdst) || inside(cdst, csrc))
    throw std::runtime_error("copy source and target overlap: " + sourcePath + " -> " + targetPath);
  if (fs::exists(dst, ec)) {
    fs::remove_all(dst, ec);
    if (ec) throw std::runtime_error("cannot delete folder " + targetPath + ": " + ec.message());
  }
  fs::create_directories(dst);
  // Each entry lands at the same path relative to the target.
  for (fs::recursive_directory_iterator it(src), end; it != end; ++it) {
    fs::path to = dst / it->path().lexically_relative(src);
    // The iterator visits a folder before its contents, so the parent exists by the time a file is
    // copied. Entries that are neither folder nor regular file are skipped.
    if (it->is_directory())
      fs::create_directories(to);
    else if (it->is_regular_file())
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing);
  }
}

// Outside the editor the result is 0 without a look at the disk. The bundle folder is tested
// first, so -1 wins when both folders are incomplete, and -2 means that only the generated one is.
int CheckRuntimeFile() {
  PlatformFacts f = PlatformFacts::Current();
  if (!f.isEditor) return 0;
  fs::path bundles = MapPath(FrameworkCfg::Get().frameworkStreamAssetsPath);
  if (!IsDir(bundles) || !HasFilesDirectlyIn(bundles) ||
      !IsFile(bundles / FrameworkCfg::Get().mainCfgFileName))
    return -1;
  fs::path generated = MapPath(f.dataPath + kGeneratedBindingFolder);
  if (!IsDir(generated) || !HasFilesDirectlyIn(generated)) return -2;
  return 0;
}

}  // namespace framework::Util
