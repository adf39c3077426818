#include "engine/res/scramble.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace engine::res {

std::vector<uint8_t> ScrambleKeyBytes(std::string_view key) {
  // The key is UTF-8 text; each UTF-16 unit contributes its low byte.
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < key.size()) {
    auto c = static_cast<uint8_t>(key[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    if (len > 1) {
      if (i + len > key.size()) {
        len = 1;
        cp = c;
      } else {
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(key[i + k]) & 0x3F);
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<uint8_t>((0xD800 + (cp >> 10)) & 0xFF));
      out.push_back(static_cast<uint8_t>((0xDC00 + (cp & 0x3FF)) & 0xFF));
    } else {
      out.push_back(static_cast<uint8_t>(cp & 0xFF));
    }
    i += len;
  }
  return out;
}

namespace {

using Stream = std::array<uint8_t, kScrambledPrefix>;

// Repeats the key over the whole prefix by doubling, so the XOR below is one flat loop.
void Expand(std::span<const uint8_t> key, Stream& out) {
  size_t have = std::min(key.size(), out.size());
  std::memcpy(out.data(), key.data(), have);
  while (have < out.size()) {
    const size_t n = std::min(have, out.size() - have);
    std::memcpy(out.data() + have, out.data(), n);
    have += n;
  }
}

void XorPrefix(std::span<uint8_t> bytes, const Stream& stream) {
  const size_t n = std::min(bytes.size(), kScrambledPrefix);
  uint8_t* p = bytes.data();
  const uint8_t* k = stream.data();
  size_t i = 0;
  // Word at a time; the compiler's default cost model at -O2 leaves a byte loop scalar.
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, k + i, 8);
    a ^= b;
    std::memcpy(p + i, &a, 8);
  }
  for (; i < n; ++i) p[i] ^= k[i];
}

}  // namespace

bool Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> keyBytes) {
  if (keyBytes.empty()) return false;
  Stream stream;
  Expand(keyBytes, stream);
  XorPrefix(bytes, stream);
  return true;
}

bool Scramble(std::span<uint8_t> bytes, std::string_view key) {
  if (key.empty()) return false;
  // Loads use one key all the time; keep its expanded stream per thread.
  struct Cache {
    std::string key;
    Stream stream;
  };
  thread_local Cache cache;
  if (cache.key.empty() || cache.key != key) {
    const std::vector<uint8_t> kb = ScrambleKeyBytes(key);
    Expand(kb, cache.stream);
    cache.key.assign(key);
  }
  XorPrefix(bytes, cache.stream);
  return true;
}

}  // namespace engine::res
