#include "engine/io/drive_map.h"

#include <cctype>

namespace engine {

namespace fs = std::filesystem;

DriveMap::DriveMap(fs::path root) { SetRoot(std::move(root)); }

void DriveMap::SetRoot(fs::path root) { root_ = fs::absolute(root).lexically_normal(); }

void DriveMap::SetDrive(char letter, fs::path folder) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] =
      fs::absolute(folder).lexically_normal();
}

fs::path DriveMap::DriveFolder(char letter) const {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  auto it = drives_.find(up);
  if (it != drives_.end()) return it->second;
  return root_ / "drive" / std::string(1, up);
}

void DriveMap::AllowFolder(fs::path folder) {
  allowed_.push_back(fs::absolute(folder).lexically_normal());
}

std::optional<std::string> DriveMap::Normalize(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string prefix;
  size_t pos = 0;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    prefix = p.substr(0, 2);
    pos = 2;
    if (pos < p.size() && p[pos] == '/') ++pos;
    prefix += '/';
  } else if (!p.empty() && p[0] == '/') {
    prefix = "/";
    pos = 1;
  }
  std::vector<std::string> parts;
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string seg = p.substr(pos, end - pos);
    pos = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    if (seg.find('\0') != std::string::npos) return std::nullopt;
    parts.push_back(std::move(seg));
  }
  std::string out = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

bool DriveMap::Inside(const fs::path& p, const fs::path& folder) const {
  auto rel = p.lexically_relative(folder);
  if (rel.empty()) return false;
  auto first = *rel.begin();
  return first != "..";
}

std::optional<fs::path> DriveMap::Resolve(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  auto norm = Normalize(path);
  if (!norm) return std::nullopt;
  const std::string& n = *norm;
  if (n.size() >= 3 && n[1] == ':') {
    fs::path base = DriveFolder(n[0]);
    std::string rest = n.substr(3);
    return rest.empty() ? base : base / rest;
  }
  if (!n.empty() && n[0] == '/') {
    fs::path p = fs::path(n).lexically_normal();
    if (Inside(p, root_)) return p;
    for (auto& a : allowed_)
      if (Inside(p, a)) return p;
    for (auto& [letter, folder] : drives_)
      if (Inside(p, folder)) return p;
    return std::nullopt;
  }
  return n.empty() ? root_ : root_ / n;
}

}  // namespace engine
