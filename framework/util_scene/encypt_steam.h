#pragma once
// A file stream that XOR-scrambles what it writes: Write with the root object's bundle scramble
// key at every position, WriteSafe with a given key over the first 1000 bytes of the file (the
// scrambled bundle format). Read XORs what it read with the root object's one-byte key.
// The key position is the file position, so chunked writes give the same file as one write; the
// caller's array is never changed.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace framework {

class EncyptSteam {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  EncyptSteam(const std::string& path, std::ios::openmode mode);

  // XORs only the bytes read; returns their number.
  int Read(std::span<uint8_t> array, int offset, int count);
  void Write(std::span<const uint8_t> array, int offset, int count);
  void WriteSafe(std::span<const uint8_t> array, int offset, int count, const std::string& strKey);
  void Flush() { file_.flush(); }
  void Close() { file_.close(); }

 private:
  void WriteKeyed(std::span<const uint8_t> array, int offset, int count, const std::string& key, bool prefixOnly);
  std::fstream file_;
};

}  // namespace framework
