/*
 * Keeps one byte vector that is either appended to or read through an advancing position; the
 * constructor fixes which, until Close ends both uses. Writes pass through PutLE, which checks the
 * mode, and reads through Take, which checks mode and bounds before it moves the position. Reals
 * reuse the integer path with their bytes reversed first.
 */
#include "framework/helpers/byte_buffer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace framework {

ByteBuffer::ByteBuffer() : mode_(Mode::Write) {}
ByteBuffer::ByteBuffer(std::vector<uint8_t> data) : mode_(Mode::Read), data_(std::move(data)) {}

void ByteBuffer::NeedWrite() const {
  if (mode_ == Mode::Closed) throw std::logic_error("ByteBuffer: the buffer is closed");
  if (mode_ != Mode::Write) throw std::logic_error("ByteBuffer: a reading buffer cannot be written");
}

// The pointer leads into data_ and is good only while that storage lives, so callers decode or
// copy the bytes at once.
const uint8_t* ByteBuffer::Take(size_t n) {
  if (mode_ == Mode::Closed) throw std::logic_error("ByteBuffer: the buffer is closed");
  if (mode_ != Mode::Read) throw std::logic_error("ByteBuffer: a writing buffer cannot be read");
  // pos_ never exceeds the size, so this subtraction cannot wrap, whereas pos_ + n could for a
  // huge n.
  if (data_.size() - pos_ < n) throw std::out_of_range("ByteBuffer: read past the end of the data");
  const uint8_t* p = data_.data() + pos_;
  pos_ += n;
  return p;
}

template <class T>
void ByteBuffer::PutLE(T v) {
  NeedWrite();
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(v);
  uint8_t b[sizeof(T)];
  // Shifting makes the result independent of the host's byte order: the 16-bit value 0x1234 is
  // stored as 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
  const size_t at = data_.size();
  data_.resize(at + sizeof(T));
  std::memcpy(data_.data() + at, b, sizeof(T));
}

template <class T>
T ByteBuffer::GetLE() {
  const uint8_t* p = Take(sizeof(T));
  std::make_unsigned_t<T> u = 0;
  // Each byte is widened before the shift, because a 64-bit value needs shifts up to 56, beyond
  // the width of int.
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<decltype(u)>(static_cast<decltype(u)>(p[i]) << (8 * i));
  return static_cast<T>(u);
}

void ByteBuffer::WriteByte(uint8_t v) { PutLE(v); }
void ByteBuffer::WriteShort(uint16_t v) { PutLE(v); }
void ByteBuffer::WriteInt(int32_t v) { PutLE(v); }
void ByteBuffer::WriteLong(int64_t v) { PutLE(v); }
// Big-endian: the bit pattern's bytes most significant first.
void ByteBuffer::WriteFloat(float v) { PutLE(__builtin_bswap32(std::bit_cast<uint32_t>(v))); }
// The swap and the little-endian write cancel out into big-endian: 1.0 is stored as 3F F0 followed
// by six zero bytes.
void ByteBuffer::WriteDouble(double v) { PutLE(__builtin_bswap64(std::bit_cast<uint64_t>(v))); }

void ByteBuffer::WriteString(std::string_view v) {
  PutLE(static_cast<uint16_t>(v.size()));
  data_.insert(data_.end(), v.begin(), v.end());
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> v) {
  PutLE(static_cast<int32_t>(v.size()));
  data_.insert(data_.end(), v.begin(), v.end());
}

uint8_t ByteBuffer::ReadByte() { return GetLE<uint8_t>(); }
uint16_t ByteBuffer::ReadShort() { return GetLE<uint16_t>(); }
int32_t ByteBuffer::ReadInt() { return GetLE<int32_t>(); }
int64_t ByteBuffer::ReadLong() { return GetLE<int64_t>(); }
float ByteBuffer::ReadFloat() { return std::bit_cast<float>(__builtin_bswap32(GetLE<uint32_t>())); }
double ByteBuffer::ReadDouble() { return std::bit_cast<double>(__builtin_bswap64(GetLE<uint64_t>())); }

std::string ByteBuffer::ReadString() {
  const size_t start = pos_;
  const uint16_t n = GetLE<uint16_t>();
  try {
    const uint8_t* p = Take(n);
    return {reinterpret_cast<const char*>(p), n};
  } catch (...) {
    // The count was already consumed, so the position goes back to it and a failed read leaves the
    // buffer as it was.
    pos_ = start;
    throw;
  }
}

std::vector<uint8_t> ByteBuffer::ReadBytes() {
  const size_t start = pos_;
  const int32_t n = GetLE<int32_t>();
  try {
    // Refused before the cast, which would turn -1 into an enormous size; thrown inside the try so
    // the count is given back too.
    if (n < 0) throw std::out_of_range("ByteBuffer: negative byte count");
    const uint8_t* p = Take(static_cast<size_t>(n));
    return {p, p + n};
  } catch (...) {
    pos_ = start;
    throw;
  }
}

std::vector<uint8_t> ByteBuffer::ToBytes() const {
  // A reading buffer throws here as well. The result is a copy, so writing can go on afterwards.
  NeedWrite();
  return data_;
}

// Bytes go straight into the vector, so there is nothing to push out; only the mode is checked.
void ByteBuffer::Flush() { NeedWrite(); }

void ByteBuffer::Close() {
  mode_ = Mode::Closed;
  // Swapping with an empty vector releases the storage, which clear() would keep.
  std::vector<uint8_t>().swap(data_);
  pos_ = 0;
}

}  // namespace framework
