/*
 * Reverses the bytes of integers and doubles, and converts between host order and a named order by
 * swapping only when the two differ, decided at compile time. For those types a swap undoes
 * itself, so the same call converts in either direction.
 */
#pragma once
// Byte-order conversions of integers and reals.

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace framework {

struct Converter {
  static uint16_t swapByteOrder(uint16_t v) { return __builtin_bswap16(v); }
  static int32_t swapByteOrder(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }
  static uint32_t swapByteOrder(uint32_t v) { return __builtin_bswap32(v); }
  static int64_t swapByteOrder(int64_t v) { return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v))); }
  static double swapByteOrder(double v) { return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v))); }

  template <class T>
  static T GetBigEndian(T v) {
    if constexpr (std::endian::native == std::endian::little) return swapByteOrder(v);
    else return v;
  }
  // The 32-bit real form goes through a 32-bit integer (the fraction is dropped).
  static float GetBigEndian(float v) {
    // Written as a negation so that NaN, which fails both comparisons, is refused before the cast.
    if (!(v > -2147483649.0f && v < 2147483648.0f)) throw std::out_of_range("value out of range for Int32");
    // On a little-endian host 1.5 becomes the integer 1, then 0x01000000, and returns as
    // 16777216.0.
    return static_cast<float>(GetBigEndian(static_cast<int32_t>(v)));
  }
  template <class T>
  static T GetLittleEndian(T v) {
    if constexpr (std::endian::native == std::endian::big) return swapByteOrder(v);
    else return v;
  }
};

}  // namespace framework
