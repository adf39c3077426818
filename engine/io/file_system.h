#pragma once
// The file layer: every path goes through the drive map. Reads and writes are binary-exact.
// WriteFileAtomic writes a temporary beside the target and renames it over, so a reader never
// sees half a file and a crash leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/drive_map.h"

namespace engine {

// Host-path helpers (no mapping), used by the store and by callers that already hold a host path.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                     std::string* error = nullptr);
// Copies `source` to a temporary beside `target` and renames it over, so `target` is never a cut
// copy. On failure `error` gets the system's reason and `target` is untouched.
bool CopyFileAtomic(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string* error = nullptr);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

class FileSystem {
 public:
  FileSystem() = default;
  explicit FileSystem(DriveMap map) : map_(std::move(map)) {}

  // The process-wide instance the host configures at start-up.
  static FileSystem& Global();

  DriveMap& drives() { return map_; }
  const DriveMap& drives() const { return map_; }
  std::optional<std::filesystem::path> Resolve(std::string_view path) const {
    return map_.Resolve(path);
  }

  std::optional<std::string> ReadFile(std::string_view path) const;
  // Creates missing parent folders. False (with one error log line) on failure or a refused path.
  bool WriteFile(std::string_view path, std::string_view data) const;
  bool WriteFileAtomic(std::string_view path, std::string_view data) const;
  bool AppendFile(std::string_view path, std::string_view data) const;
  bool Exists(std::string_view path) const;
  bool IsFile(std::string_view path) const;
  bool IsDirectory(std::string_view path) const;
  bool CreateDirectories(std::string_view path) const;
  // Removes a file or a folder with its contents. True when nothing is left at the path.
  bool Delete(std::string_view path) const;
  // Names of the entries in a folder, sorted; nothing when it is not a folder.
  std::optional<std::vector<std::string>> List(std::string_view path) const;

 private:
  DriveMap map_;
};

}  // namespace engine
