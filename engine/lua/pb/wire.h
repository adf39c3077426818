#pragma once
// Byte-level helpers of the pb codec: varints, fixed-width values and the append buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fh::pb {

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

inline constexpr uint32_t kMaxTag = (1u << 29) - 1;

inline int VarintSize(uint64_t v) {
  int n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Append-only output written in place (no staging copies); callers reserve room for length
// prefixes and patch them afterwards.
class Buffer {
 public:
  void Varint(uint64_t v) {
    char* p = Room(10);
    while (v >= 0x80) {
      *p++ = static_cast<char>(static_cast<uint8_t>(v) | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<char>(v);
    size_ = static_cast<size_t>(p - buf_.data());
  }
  void Key(uint32_t tag, WireType wt) { Varint((static_cast<uint64_t>(tag) << 3) | wt); }
  void Fixed32(uint32_t v) {
    char* p = Room(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
    size_ += 4;
  }
  void Fixed64(uint64_t v) {
    char* p = Room(8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
    size_ += 8;
  }
  void Bytes(const char* s, size_t n) {
    Varint(n);
    if (n == 0) return;
    std::memcpy(Room(n), s, n);
    size_ += n;
  }
  // Starts a length-delimited body: one byte is reserved for the common short length.
  size_t BeginLength() {
    Room(1);
    return ++size_;
  }
  // Writes the body length in front of the body, widening the reserved byte when needed.
  void EndLength(size_t body_start) {
    const uint64_t len = size_ - body_start;
    const int n = VarintSize(len);
    if (n > 1) {
      Room(static_cast<size_t>(n - 1));
      std::memmove(buf_.data() + body_start + n - 1, buf_.data() + body_start, len);
      size_ += static_cast<size_t>(n - 1);
    }
    char* p = buf_.data() + body_start - 1;
    uint64_t v = len;
    while (v >= 0x80) {
      *p++ = static_cast<char>(static_cast<uint8_t>(v) | 0x80);
      v >>= 7;
    }
    *p = static_cast<char>(v);
  }
  // Empties the buffer for reuse, giving back memory only after an unusually large message.
  void Reset() {
    size_ = 0;
    if (buf_.size() > (1u << 20)) std::string().swap(buf_);
  }
  const char* data() const { return buf_.data(); }
  size_t size() const { return size_; }

 private:
  // Room for `n` more bytes at the end; returns where they go.
  char* Room(size_t n) {
    if (buf_.size() - size_ < n) buf_.resize(std::max(buf_.size() * 2, size_ + n + 64));
    return buf_.data() + size_;
  }

  std::string buf_;
  size_t size_ = 0;
};

// Bounded reader over one message body; every read reports failure instead of overrunning.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;

  bool Done() const { return p >= end; }
  size_t Left() const { return static_cast<size_t>(end - p); }

  // At most ten bytes, as protobuf's parsers read them: bits of the tenth byte beyond the 64th
  // are dropped, and only an eleventh byte makes the number malformed.
  bool Varint(uint64_t& v) {
    if (p < end && *p < 0x80) {
      v = *p++;
      return true;
    }
    uint64_t r = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (p >= end) return false;
      const uint8_t b = *p++;
      r |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) {
        v = r;
        return true;
      }
    }
    return false;
  }
  // Little-endian fixed-width numbers.
  template <class T>
  bool FixedLE(T& v) {
    if (Left() < sizeof(T)) return false;
    v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(p[i]) << (8 * i);
    p += sizeof(T);
    return true;
  }
  bool Fixed32(uint32_t& v) { return FixedLE(v); }
  bool Fixed64(uint64_t& v) { return FixedLE(v); }
  bool Length(size_t& n) {
    uint64_t v;
    if (!Varint(v) || v > Left()) return false;
    n = static_cast<size_t>(v);
    return true;
  }
};

}  // namespace fh::pb
