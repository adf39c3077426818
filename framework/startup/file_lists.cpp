/*
 * Turns packaged list text into paths and checks paths before they are joined to a folder. The two
 * steps are separate: ReadFileList only puts the list's folder in front of each entry, so its
 * results still have to pass through SafeRelativePath.
 */
#include "framework/startup/file_lists.h"

#include <cctype>

namespace framework {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view ListFolder(std::string_view listPath) {
  // The slash stays, so an entry can be appended directly: "lua/files.txt" gives "lua/". A path
  // shorter than 9 characters gives an empty folder.
  return listPath.size() >= 9 ? listPath.substr(0, listPath.size() - 9) : std::string_view();
}

std::vector<std::string> ReadFileList(std::string_view listPath, std::string_view text) {
  const std::string_view folder = ListFolder(listPath);
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    size_t bars = 0;
    for (char c : line) bars += c == '|';
    // Two bars make three fields. A carriage return at the line end stays in the third field and
    // never reaches the path.
    if (bars == 2) {
      std::string path(folder);
      path += TrimBlanks(line.substr(0, line.find('|')));
      out.push_back(std::move(path));
    }
    start = end + 1;
  }
  return out;
}

std::optional<std::string> SafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    // Refused even where the result would stay inside: "a/../b" gives nothing, while "./a//b"
    // gives "a/b".
    if (seg == "..") return std::nullopt;
    if (!seg.empty() && seg != ".") {
      if (!out.empty()) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace framework
