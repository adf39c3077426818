#pragma once
// The scramble around every bundle file in the data folder: the first 1000 bytes are XORed with
// the low 8 bits of the key's UTF-16 units, cycling through the key. Applying it twice restores
// the input, so one operation both scrambles and descrambles.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine::res {

inline constexpr size_t kScrambledPrefix = 1000;

// The per-offset key bytes for a key text; empty when the key is empty.
std::vector<uint8_t> ScrambleKeyBytes(std::string_view key);

// XORs bytes [0, min(size, 1000)) in place. Returns false (and leaves the bytes untouched) for an
// empty key, which has no bytes to cycle through.
bool Scramble(std::span<uint8_t> bytes, std::string_view key);

// Same with precomputed key bytes (see ScrambleKeyBytes); for callers that scramble many files.
bool Scramble(std::span<uint8_t> bytes, std::span<const uint8_t> keyBytes);

}  // namespace engine::res
