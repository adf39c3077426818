#pragma once
// Maps the paths scripts use onto folders the host owns. "C:/x" and "D:/name.txt" land under
// <root>/drive/C/x and <root>/drive/D/name.txt unless a drive is mapped elsewhere; relative
// paths resolve under the root; absolute paths only inside the root or an allowed folder
// (data folder, folders a test gives). Any path whose ".." would climb out is refused.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class DriveMap {
 public:
  DriveMap() = default;
  explicit DriveMap(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  void SetRoot(std::filesystem::path root);

  // Maps drive letter `letter` (case-insensitive) onto `folder`.
  void SetDrive(char letter, std::filesystem::path folder);
  std::filesystem::path DriveFolder(char letter) const;

  // Absolute paths under `folder` become reachable.
  void AllowFolder(std::filesystem::path folder);

  // The host path for `path`, or nothing when the path is empty, malformed or escapes.
  std::optional<std::filesystem::path> Resolve(std::string_view path) const;

  // Lexical clean-up: '\\' to '/', "." and empty segments dropped, ".." folded. Nothing when a
  // ".." would climb above the start. Keeps a leading '/' and a leading drive "X:".
  static std::optional<std::string> Normalize(std::string_view path);

 private:
  bool Inside(const std::filesystem::path& p, const std::filesystem::path& folder) const;

  std::filesystem::path root_ = ".";
  std::map<char, std::filesystem::path> drives_;
  std::vector<std::filesystem::path> allowed_;
};

}  // namespace engine
