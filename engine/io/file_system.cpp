#include "engine/io/file_system.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/io/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::atomic<uint64_t> g_tmp_counter{0};

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// A name beside `path` that no other writer (thread or process) picks at the same time.
fs::path TempBeside(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tmp_counter.fetch_add(1));
  return tmp;
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  fs::path tmp = TempBeside(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot create " + tmp.string();
    return false;
  }
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    fs::rename(tmp, path, ec);
    ok = !ec;
  }
  if (!ok) {
    if (error) *error = "cannot write " + path.string();
    fs::remove(tmp, ec);
  }
  return ok;
}

bool CopyFileAtomic(const fs::path& source, const fs::path& target, std::string* error) {
  std::error_code ec;
  const fs::path tmp = TempBeside(target);
  fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    if (error) *error = ec.message();
    std::error_code ignore;
    fs::remove(tmp, ignore);
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

FileSystem& FileSystem::Global() {
  static FileSystem fs;
  return fs;
}

namespace {
std::optional<fs::path> ResolveOrLog(const DriveMap& map, std::string_view path) {
  auto p = map.Resolve(path);
  if (!p) Log::Error("file path refused: \"" + std::string(path) + "\"");
  return p;
}
}  // namespace

std::optional<std::string> FileSystem::ReadFile(std::string_view path) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return std::nullopt;
  return ReadWholeFile(*p);
}

bool FileSystem::WriteFile(std::string_view path, std::string_view data) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return false;
  std::error_code ec;
  if (p->has_parent_path()) fs::create_directories(p->parent_path(), ec);
  std::ofstream out(*p, std::ios::binary | std::ios::trunc);
  if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) {
    Log::Error("cannot write file \"" + std::string(path) + "\"");
    return false;
  }
  return true;
}

bool FileSystem::WriteFileAtomic(std::string_view path, std::string_view data) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return false;
  std::string err;
  if (!engine::WriteFileAtomic(*p, data, &err)) {
    Log::Error("cannot write file \"" + std::string(path) + "\": " + err);
    return false;
  }
  return true;
}

bool FileSystem::AppendFile(std::string_view path, std::string_view data) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return false;
  std::error_code ec;
  if (p->has_parent_path()) fs::create_directories(p->parent_path(), ec);
  std::ofstream out(*p, std::ios::binary | std::ios::app);
  if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) {
    Log::Error("cannot append to file \"" + std::string(path) + "\"");
    return false;
  }
  return true;
}

bool FileSystem::Exists(std::string_view path) const {
  auto p = map_.Resolve(path);
  std::error_code ec;
  return p && fs::exists(*p, ec);
}

bool FileSystem::IsFile(std::string_view path) const {
  auto p = map_.Resolve(path);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool FileSystem::IsDirectory(std::string_view path) const {
  auto p = map_.Resolve(path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

bool FileSystem::CreateDirectories(std::string_view path) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(*p, ec);
  return fs::is_directory(*p, ec);
}

bool FileSystem::Delete(std::string_view path) const {
  auto p = ResolveOrLog(map_, path);
  if (!p) return false;
  std::error_code ec;
  fs::remove_all(*p, ec);
  return !fs::exists(fs::symlink_status(*p, ec));
}

std::optional<std::vector<std::string>> FileSystem::List(std::string_view path) const {
  auto p = map_.Resolve(path);
  std::error_code ec;
  if (!p || !fs::is_directory(*p, ec)) return std::nullopt;
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(*p, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace engine
