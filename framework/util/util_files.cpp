// Util's file calls: whole-file reads and atomic writes, texts, lengths, hashes, the file lists.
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

// Names the path as the caller wrote it, not the mapped one. Being noreturn, it can end a branch
// without a return value.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + ": " + path);
}

// A bare file name has no parent and needs nothing; a folder that already exists is no error.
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

// Takes the mapped path for opening and the caller's path for the error text. Binary mode keeps
// line ends and zero bytes as they are.
std::vector<uint8_t> ReadAll(const fs::path& p, const std::string& path) {
  std::ifstream in(p, std::ios::binary);
  if (!in) Fail("cannot open file", path);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("cannot read file", path);
  return data;
}

// Folders give false, and so does a path that cannot be examined, because the error code is
// dropped.
bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
void AppendUtf8(std::string& out, uint32_t cp) {
  // Surrogates and values past the end of Unicode become U+FFFD, so the bytes appended form valid
  // UTF-8. DecodeText relies on this for unpaired surrogates.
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

// A text of nothing but white space gives an empty one.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// ---- files ----

bool HasFile(const std::string& path) { return IsFile(MapPath(path)); }

std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path) {
  fs::path p = MapPath(path);
  // Only a missing file gives nullopt. One that exists but cannot be opened or read throws from
  // ReadAll.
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
  // Each byte is widened before it is shifted; as a plain int, a top byte of 0x80 or more would
  // not fit after << 24.
  auto u32 = [&](size_t i, bool le) {
    return le ? uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                    uint32_t(b[i + 3]) << 24
              : uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 |
                    uint32_t(b[i + 3]);
  };
  std::string out;
  // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 also begins with the
  // UTF-16 mark FF FE, and would otherwise be read as UTF-16 text starting with a zero character.
  if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                 (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
    bool le = b[0] == 0xFF;
    for (size_t i = 4; i + 4 <= n; i += 4) AppendUtf8(out, u32(i, le));
    // One to three bytes left at the end cannot form a unit and become a single U+FFFD.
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
          // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
          // 0x200 = 0x1F600. The extra step of 2 below skips its second unit.
          AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
          i += 2;
          continue;
        }
      }
      // A high surrogate without its partner arrives here and becomes U+FFFD; the unit after it is
      // still decoded in its own right.
      AppendUtf8(out, c);
    }
    if ((n - 2) % 2) AppendUtf8(out, 0xFFFD);
    return out;
  }
  size_t start = (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  // The bytes are copied without a check, so invalid UTF-8 reaches the caller unchanged.
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
}

// A missing file and an empty one both read as empty text; GetFileText throws for the missing one.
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

// Adds to the end of the file, creating it if needed, where WriteBytes replaces the whole content.
// It writes in place, so a failure can leave part of the data behind.
void WriteFileStream(const std::string& path, const std::vector<uint8_t>& stream) {
  fs::path p = MapPath(path);
  EnsureParent(p);
  std::ofstream out(p, std::ios::binary | std::ios::app);
  if (!out) Fail("cannot open file", path);
  out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  // Flushing here brings out write errors in time for the test below; the stream's destructor
  // would not report them.
  out.flush();
  if (!out) Fail("cannot write file", path);
}

void RemoveFile(const std::string& path) {
  fs::path p = MapPath(path);
  // A path with no file, or one that names a folder, is left alone without an error.
  if (!IsFile(p)) return;
  std::error_code ec;
  if (PlatformFacts::Current().PlatformTag() == "WIN32") {
    // "a.txt" is renamed to "a.txt.del" and then deleted, so the real name is free once the rename
    // succeeds. If the delete then fails, the call throws and the ".del" file remains.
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
  // Without a source there is nothing to move: the result is true and the target stays untouched.
  if (!IsFile(from)) return true;
  fs::path to = MapPath(newpath);
  std::error_code ec;
  // One atomic step replaces the target, so a failure never loses the old target.
  fs::rename(from, to, ec);
  if (!ec) return true;
  // A rename cannot cross file systems, so that one error falls back to copy and remove. Other
  // errors, such as a missing target folder, which is not created here, give false.
  if (ec != std::errc::cross_device_link) return false;
  if (!engine::CopyFileAtomic(from, to)) return false;
  // The new file is in place by now, so the result is true even if the old one cannot be removed.
  fs::remove(from, ec);
  return true;
}

// A missing file, a failed size query and an empty file all give 0.
int64_t FileLength(const std::string& path) {
  fs::path p = MapPath(path);
  std::error_code ec;
  if (!IsFile(p)) return 0;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

// Both kinds of slash count: "a/b\c.txt" gives "c.txt". A path ending in a slash gives an empty
// name.
std::string GetFileNameFormPath(const std::string& path) {
  size_t i = path.find_last_of("/\\");
  return i == std::string::npos ? path : path.substr(i + 1);
}

std::string GetFileMD5(const std::string& file) {
  try {
    // Loads the whole file into memory before hashing. A missing file throws here and is reported
    // through the catch below, like the other failures.
    std::vector<uint8_t> data = GetFileBytes(file);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr) != 1)
      throw std::runtime_error("digest failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      // The high half comes first and zeros are kept, so 0x0A gives "0a" and the text has 32
      // digits.
      out += hex[md[i] >> 4];
      out += hex[md[i] & 15];
    }
    return out;
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
  }
}

// Each line has the form "key|first|second", and the map gives the pair for the key.
FilesMap LoadFilesMap(const std::vector<std::string>& files) {
  FilesMap map;
  for (const std::string& line : files) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t bar = line.find('|', start);
      // Empty parts are kept: "a||c" maps a to an empty text and "c".
      parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // Lines without exactly two bars are skipped silently, among them blank lines and "a|b|c|",
    // which has four parts.
    if (parts.size() != 3) continue;
    std::string key = Trim(parts[0]);
    // emplace does not overwrite, so a repeated key throws instead of replacing the earlier entry.
    // Keys are compared after trimming, so "a |1|2" and "a|3|4" collide.
    if (!map.emplace(key, std::make_pair(Trim(parts[1]), Trim(parts[2]))).second)
      throw std::runtime_error("duplicate key in file list: " + key);
  }
  return map;
}

}  // namespace framework::Util
