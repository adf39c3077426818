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

std::mutex g_seam_mutex;
std::function<fs::path(const std::string&)> g_mapper;
std::string g_drive_root = "./run/drive";
std::string g_folder_from, g_folder_to;  // MapFolder; from ends in '/'

std::function<std::optional<std::string>(const std::string&)> g_builtin;

const std::string kLobby = AppInfoCfg::lobbyDirName;

std::string ParentWithSlash(const std::string& path) {
  size_t i = path.rfind('/');
  return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + ": " + path);
}

void EnsureParent(const fs::path& p) {
  fs::path parent = p.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw std::runtime_error("cannot create folder " + parent.string() + ": " + ec.message());
}

// Through the engine's atomic write: a failed write never leaves a half-written file under the
// real name.
void WriteWhole(const std::string& path, const void* data, size_t size) {
  fs::path p = MapPath(path);
  EnsureParent(p);
  if (!engine::WriteFileAtomic(p, std::string_view(static_cast<const char*>(data), size)))
    Fail("cannot write file", path);
}

std::vector<uint8_t> ReadAll(const fs::path& p, const std::string& path) {
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail("cannot open file", path);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("cannot read file", path);
  return data;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool HasFilesDirectlyIn(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) return true;
  return false;
}

}  // namespace

// ---- path seam ----

fs::path MapPath(const std::string& path) {
  std::function<fs::path(const std::string&)> mapper;
  std::string root, from, to;
  {
    std::lock_guard lock(g_seam_mutex);
    mapper = g_mapper;
    root = g_drive_root;
    from = g_folder_from;
    to = g_folder_to;
  }
  if (!from.empty() && (path.compare(0, from.size(), from) == 0 || path + "/" == from))
    return fs::path(to) / (path.size() > from.size() ? path.substr(from.size()) : std::string());
  if (mapper) return mapper(path);
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path[2] == '/' || path[2] == '\\')) {
    return fs::path(root) / std::string(1, char(std::toupper(path[0]))) / path.substr(3);
  }
  return fs::path(path);
}

void SetPathMapper(std::function<fs::path(const std::string&)> mapper) {
  std::lock_guard lock(g_seam_mutex);
  g_mapper = std::move(mapper);
}

void MapFolder(const std::string& from, const std::string& to) {
  std::lock_guard lock(g_seam_mutex);
  g_folder_from = from.empty() || from.back() == '/' ? from : from + "/";
  g_folder_to = to;
}

void SetDriveRoot(const std::string& root) {
  std::lock_guard lock(g_seam_mutex);
  g_drive_root = root;
}

// ---- folders ----

std::string DataPath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.isMobile) return f.persistentDataPath + "/" + kLobby + "/";
  if (AppConst::DebugMode) return "C:/" + kLobby + "/";
  if (f.kind == PlatformFacts::Kind::OSXEditor) return ParentWithSlash(f.dataPath) + kLobby + "/";
  return f.dataPath + "/" + kLobby + "/";
}

std::string UpdateDataPath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.isMobile) return f.persistentDataPath + "/" + kLobby + "/";
  if (f.kind == PlatformFacts::Kind::OSXEditor) return ParentWithSlash(f.dataPath) + kLobby + "/";
  return "C:/" + kLobby + "/";
}

std::string AppContentPath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.kind == PlatformFacts::Kind::IPhone) return f.dataPath + "/Raw/";
  if (f.kind == PlatformFacts::Kind::Android) return "jar:file://" + f.dataPath + "!/assets/";
  return f.dataPath + "/" + f.contentFolderName + "/";
}

std::string GetRelativePath() {
  PlatformFacts f = PlatformFacts::Current();
  if (f.isEditor) {
    std::string cwd = f.currentDirectory;
    for (char& c : cwd)
      if (c == '\\') c = '/';
    return "file://" + cwd + "/" + kEditorContentSourceFolder + "/";
  }
  if (f.isMobile || f.isConsole) return "file:///" + DataPath();
  return "file://" + f.packageContentPath + "/";
}

// ---- files ----

bool HasFile(const std::string& path) { return IsFile(MapPath(path)); }

std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path) {
  fs::path p = MapPath(path);
  if (!IsFile(p)) return std::nullopt;
  return ReadAll(p, path);
}

std::vector<uint8_t> GetFileBytes(const std::string& path) {
  fs::path p = MapPath(path);
  if (!IsFile(p)) Fail("file not found", path);
  return ReadAll(p, path);
}

std::string DecodeText(const std::vector<uint8_t>& b) {
  size_t n = b.size();
  auto u16 = [&](size_t i, bool le) {
    return le ? uint32_t(b[i] | (b[i + 1] << 8)) : uint32_t((b[i] << 8) | b[i + 1]);
  };
  auto u32 = [&](size_t i, bool le) {
    return le ? uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                    uint32_t(b[i + 3]) << 24
              : uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 |
                    uint32_t(b[i + 3]);
  };
  std::string out;
  if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                 (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
    bool le = b[0] == 0xFF;
    for (size_t i = 4; i + 4 <= n; i += 4) AppendUtf8(out, u32(i, le));
    if ((n - 4) % 4) AppendUtf8(out, 0xFFFD);
    return out;
  }
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    bool le = b[0] == 0xFF;
    for (size_t i = 2; i + 2 <= n; i += 2) {
      uint32_t c = u16(i, le);
      if (c >= 0xD800 && c < 0xDC00 && i + 4 <= n) {
        uint32_t d = u16(i + 2, le);
        if (d >= 0xDC00 && d < 0xE000) {
          AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
          i += 2;
          continue;
        }
      }
      AppendUtf8(out, c);
    }
    if ((n - 2) % 2) AppendUtf8(out, 0xFFFD);
    return out;
  }
  size_t start = (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
}

std::string ReadFile(const std::string& path) {
  auto bytes = ReadBytes(path);
  return bytes ? DecodeText(*bytes) : std::string();
}

std::string GetFileText(const std::string& path) { return DecodeText(GetFileBytes(path)); }

void WriteFile(const std::string& path, const std::string& content) {
  WriteWhole(path, content.data(), content.size());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& content) {
  WriteWhole(path, content.data(), content.size());
}

void WriteFileStream(const std::string& path, const std::vector<uint8_t>& stream) {
  fs::path p = MapPath(path);
  EnsureParent(p);
  std::ofstream out(p, std::ios::binary | std::ios::app);
  if (!out) Fail("cannot open file", path);
  out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  out.flush();
  if (!out) Fail("cannot write file", path);
}

void RemoveFile(const std::string& path) {
  fs::path p = MapPath(path);
  if (!IsFile(p)) return;
  std::error_code ec;
  if (PlatformFacts::Current().PlatformTag() == "WIN32") {
    fs::path del = p;
    del += ".del";
    fs::rename(p, del, ec);
    if (ec) Fail("cannot remove file", path);
    fs::remove(del, ec);
  } else {
    fs::remove(p, ec);
  }
  if (ec) Fail("cannot remove file", path);
}

bool RenameFile(const std::string& path, const std::string& newpath) {
  fs::path from = MapPath(path);
  if (!IsFile(from)) return true;
  fs::path to = MapPath(newpath);
  std::error_code ec;
  // One atomic step replaces the target, so a failure never loses the old target.
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  if (!engine::CopyFileAtomic(from, to)) return false;
  fs::remove(from, ec);
  return true;
}

int64_t FileLength(const std::string& path) {
  fs::path p = MapPath(path);
  std::error_code ec;
  if (!IsFile(p)) return 0;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

std::string GetFileNameFormPath(const std::string& path) {
  size_t i = path.find_last_of("/\\");
  return i == std::string::npos ? path : path.substr(i + 1);
}

std::string GetFileMD5(const std::string& file) {
  try {
    std::vector<uint8_t> data = GetFileBytes(file);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr) != 1)
      throw std::runtime_error("digest failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out += hex[md[i] >> 4];
      out += hex[md[i] & 15];
    }
    return out;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
  }
}

FilesMap LoadFilesMap(const std::vector<std::string>& files) {
  FilesMap map;
  for (const std::string& line : files) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t bar = line.find('|', start);
      parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (parts.size() != 3) continue;
    std::string key = Trim(parts[0]);
    if (!map.emplace(key, std::make_pair(Trim(parts[1]), Trim(parts[2]))).second)
      throw std::runtime_error("duplicate key in file list: " + key);
  }
  return map;
}

// ---- folder operations ----

void CreateDirectory(const std::string& path) {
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

uint64_t GetDirectoryLength(const std::string& path) {
  fs::path p = MapPath(path);
  if (!IsDir(p)) return 0;
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) {
      auto n = it->file_size(e2);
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
  fs::path csrc = fs::weakly_canonical(src, ec);
  fs::path cdst = fs::weakly_canonical(dst, ec);
  if (ec) throw std::runtime_error("cannot resolve folder " + targetPath + ": " + ec.message());
  // Deleting the target would destroy the source when one holds the other.
  auto inside = [](const fs::path& a, const fs::path& b) {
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
    if (it->is_directory())
      fs::create_directories(to);
    else if (it->is_regular_file())
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing);
  }
}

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

// ---- version ----

void SetBuiltinTextSource(std::function<std::optional<std::string>(const std::string&)> source) {
  std::lock_guard lock(g_seam_mutex);
  g_builtin = std::move(source);
}

std::string GetZipVersionNum() {
  std::function<std::optional<std::string>(const std::string&)> source;
  {
    std::lock_guard lock(g_seam_mutex);
    source = g_builtin;
  }
  std::optional<std::string> text = source ? source("versionInfo") : std::nullopt;
  if (!text) throw std::runtime_error("built-in resource \"versionInfo\" not found");
  VersionVo v(*text);
  return std::to_string(v.CurrentVersion()) + "_" + std::to_string(v.ResVersion());
}

}  // namespace framework::Util
