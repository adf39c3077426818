#include "engine/res/scramble.h"

#include <algorithm>
#include <array>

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

bool Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> keyBytes) {
  if (keyBytes.empty()) return false;
  const size_t n = std::min(bytes.size(), kScrambledPrefix);
  // Expand the key into one stream so the XOR below is a plain, vectorisable loop.
  std::array<uint8_t, kScrambledPrefix> stream;
  const size_t k = keyBytes.size();
  for (size_t i = 0; i < n;) {
    const size_t chunk = std::min(k, n - i);
    std::copy_n(keyBytes.data(), chunk, stream.data() + i);
    i += chunk;
  }
  uint8_t* p = bytes.data();
  for (size_t i = 0; i < n; ++i) p[i] ^= stream[i];
  return true;
}

bool Scramble(std::span<uint8_t> bytes, std::string_view key) {
  if (key.empty()) return false;
  const std::vector<uint8_t> kb = ScrambleKeyBytes(key);
  return Scramble(bytes, std::span<const uint8_t>(kb));
}

}  // namespace engine::res
