/*
 * Pins down a scrambling that XORs a repeating key over the first 1000 bytes of a buffer, in
 * place, and leaves the rest alone. The buffer tests compare the bytes with expected ones; the
 * last test checks how key text turns into key bytes.
 */
#include "engine/res/scramble.h"

#include <gtest/gtest.h>

#include <numeric>

namespace engine::res {
namespace {

TEST(Scramble, KnownAnswerWithEightCharacterKey) {
  // XOR with zeros leaves the key itself in the buffer. Index 999 gets key byte 999 % 8 = 7, the
  // last one; index 1000 would get the first if scrambling went on.
  std::vector<uint8_t> b(1200, 0);
  ASSERT_TRUE(Scramble(b, "Sk7y!x9Q"));
  const uint8_t head[] = {0x53, 0x6b, 0x37, 0x79, 0x21, 0x78, 0x39, 0x51, 0x53, 0x6b};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(b[i], head[i]) << i;
  EXPECT_EQ(b[999], 0x51);
  EXPECT_EQ(b[1000], 0x00);
  EXPECT_EQ(b[1199], 0x00);
}

TEST(Scramble, TouchesOnlyTheFirstThousandBytesAndIsItsOwnInverse) {
  // Lengths around 1000 catch an off-by-one at the limit, and 0 shows that an empty buffer still
  // succeeds.
  for (size_t n : {0u, 1u, 600u, 999u, 1000u, 1001u, 5000u}) {
    for (const char* key : {"k", "Sk7y!x9Q"}) {
      std::vector<uint8_t> orig(n);
      std::iota(orig.begin(), orig.end(), uint8_t{1});
      std::vector<uint8_t> b = orig;
      ASSERT_TRUE(Scramble(b, key));
      const size_t k = std::string_view(key).size();
      for (size_t i = 0; i < n; ++i) {
        const uint8_t want = i < 1000 ? uint8_t(orig[i] ^ uint8_t(key[i % k])) : orig[i];
        ASSERT_EQ(b[i], want) << "n=" << n << " i=" << i << " key=" << key;
      }
      ASSERT_TRUE(Scramble(b, key));
      EXPECT_EQ(b, orig) << n;
    }
  }
}

TEST(Scramble, EmptyKeyIsRefusedAndLeavesBytes) {
  std::vector<uint8_t> b(10, 7);
  EXPECT_FALSE(Scramble(b, ""));
  EXPECT_EQ(b, std::vector<uint8_t>(10, 7));
}

TEST(Scramble, NonAsciiKeyUsesLowByteOfEachUtf16Unit) {
  // "é" is U+00E9 (one unit, low byte E9); "中" is U+4E2D (low byte 2D); U+1F600 is two units.
  EXPECT_EQ(ScrambleKeyBytes("a\xC3\xA9\xE4\xB8\xAD"), (std::vector<uint8_t>{'a', 0xE9, 0x2D}));
  // The two units are D83D and DE00, so a zero byte can be part of a key.
  EXPECT_EQ(ScrambleKeyBytes("\xF0\x9F\x98\x80"), (std::vector<uint8_t>{0x3D, 0x00}));
}

}  // namespace
}  // namespace engine::res
