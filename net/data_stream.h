#pragma once
// Typed binary reader and writer over one in-memory stream with a shared position;
// little-endian unless big-endian mode is switched on. Growable when made empty, fixed-size
// when made over bytes (writes overwrite, a write past the end throws).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Thrown by fixed-width reads past the end of the stream.
class EndOfStreamError : public std::runtime_error {
 public:
  EndOfStreamError() : std::runtime_error("Unable to read beyond the end of the stream.") {}
};

class DataStream {
 public:
  enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

  DataStream();                                              // empty, growable
  explicit DataStream(std::span<const uint8_t> bytes);       // fixed size, over a copy
  DataStream(std::span<const uint8_t> bytes, int32_t index, int32_t count);
  explicit DataStream(std::vector<uint8_t>&& bytes);         // fixed size, takes the bytes

  void Close();
  void SetBigEndian(bool on) { big_endian_ = on; }
  bool IsBigEndian() const { return big_endian_; }
  std::vector<uint8_t> ToByteArray() const;
  std::span<const uint8_t> View() const { return {data_.data(), data_.size()}; }
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t Position() const { return pos_; }
  void SetPosition(int64_t pos);
  int64_t Length() const { return static_cast<int64_t>(data_.size()); }

  void WriteRaw(std::span<const uint8_t> bytes);
  void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count);
  void WriteByte(uint8_t v) { WriteNumber(v); }
  void WriteUByte(uint8_t v) { WriteNumber(v); }
  void WriteSByte(int8_t v) { WriteNumber(v); }
  void WriteInt16(uint16_t v) { WriteNumber(v); }
  void WriteUInt16(uint16_t v) { WriteNumber(v); }
  void WriteSInt16(int16_t v) { WriteNumber(v); }
  void WriteInt32(uint32_t v) { WriteNumber(v); }
  void WriteUInt32(uint32_t v) { WriteNumber(v); }
  void WriteSInt32(int32_t v) { WriteNumber(v); }
  void WriteLong(int64_t v) { WriteNumber(v); }
  void WriteSInt64(int64_t v) { WriteNumber(v); }
  void WriteInt64(uint64_t v) { WriteNumber(v); }
  void WriteUInt64(uint64_t v) { WriteNumber(v); }
  void WriteFloat(float v) { WriteNumber(v); }
  void WriteDouble(double v) { WriteNumber(v); }
  // Texts whose UTF-8 form does not fit the length field throw; nothing is written then.
  void WriteString8(std::string_view text);
  void WriteString16(std::string_view text);

  uint8_t ReadByte() { return ReadNumber<uint8_t>(); }
  uint8_t ReadUByte() { return ReadNumber<uint8_t>(); }
  int8_t ReadSByte() { return ReadNumber<int8_t>(); }
  uint16_t ReadInt16() { return ReadNumber<uint16_t>(); }
  uint16_t ReadUInt16() { return ReadNumber<uint16_t>(); }
  int16_t ReadSInt16() { return ReadNumber<int16_t>(); }
  int32_t ReadInt32() { return ReadNumber<int32_t>(); }
  int32_t ReadSInt32() { return ReadNumber<int32_t>(); }
  uint32_t ReadUInt32() { return ReadNumber<uint32_t>(); }
  float ReadFloat() { return ReadNumber<float>(); }
  double ReadDouble() { return ReadNumber<double>(); }
  double ReadLong() { return static_cast<double>(ReadNumber<int64_t>()); }
  double ReadInt64() { return static_cast<double>(ReadNumber<int64_t>()); }
  double ReadUInt64() { return static_cast<double>(ReadNumber<uint64_t>()); }
  int64_t ReadSInt64() { return ReadNumber<int64_t>(); }
  std::string ReadString8();
  std::string ReadString16();
  // Fixed-size text field; see the source for the zeroing rule. Throws for a negative length.
  std::string ReadStringByLength(int32_t length, bool utf8 = false);

 private:
  template <class T>
  void WriteNumber(T v);
  template <class T>
  T ReadNumber();
  void WriteBytes(const uint8_t* p, size_t n);
  void CheckOpen() const;
  size_t Remaining() const;

  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
  bool growable_ = true;
  bool closed_ = false;
  bool big_endian_ = false;
};

}  // namespace net
