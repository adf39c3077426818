#pragma once
// A binary writer or reader for scripts. Integers are little-endian, reals big-endian (the layout
// of the peers' records); a text is a 16-bit little-endian count of its UTF-8 bytes (modulo
// 65536) and the bytes; a byte array a 32-bit little-endian count and the bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class ByteBuffer {
 public:
  // A writer over an empty growing buffer.
  ByteBuffer();
  // A reader over `data`.
  explicit ByteBuffer(std::vector<uint8_t> data);

  void WriteByte(uint8_t v);
  void WriteShort(uint16_t v);
  void WriteInt(int32_t v);
  void WriteLong(int64_t v);
  void WriteFloat(float v);
  void WriteDouble(double v);
  void WriteString(std::string_view v);
  void WriteBytes(std::span<const uint8_t> v);

  // Reading past the end throws std::out_of_range and consumes nothing.
  uint8_t ReadByte();
  uint16_t ReadShort();
  int32_t ReadInt();
  int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  std::string ReadString();
  std::vector<uint8_t> ReadBytes();

  // Every byte written so far.
  std::vector<uint8_t> ToBytes() const;
  void Flush();
  // Drops the data; every later operation throws std::logic_error.
  void Close();

 private:
  enum class Mode { Write, Read, Closed };
  void NeedWrite() const;
  const uint8_t* Take(size_t n);
  template <class T>
  void PutLE(T v);
  template <class T>
  T GetLE();

  Mode mode_;
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace framework
