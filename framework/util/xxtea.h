#pragma once
// Enciphered text files: a 16-byte header ("EncryptXX", 00 CC CC, the cipher length as int32
// little-endian) followed by the XXTEA cipher text of the text's UTF-8 bytes. The key is the
// xxteaKey setting (CipherKeys); only its first 16 bytes take part.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace framework {

// The Corrected Block TEA on byte arrays: bytes packed little-endian into 32-bit words, a length
// word appended on encryption, the key's first four words (zero-extended).
struct XXTEA {
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key);
  // Throws std::runtime_error when the length word does not fit the data (wrong key, damage).
  static std::vector<uint8_t> Decrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key);
  // The word-level cipher on at least two words (fewer are left unchanged).
  static void EncryptWords(std::span<uint32_t> v, const uint32_t k[4]);
  static void DecryptWords(std::span<uint32_t> v, const uint32_t k[4]);
};

struct XXTeaFile {
  static constexpr int s_nFileHeadLen = 16;
  static constexpr const char* s_strFileType = "EncryptXX";

  // "" for a missing file; a file shorter than the header throws std::runtime_error; any other
  // failure logs "read <name> error:<message>" and gives "".
  static std::string LoadFileByXXTea(const std::string& strName);
  // Writes through a temporary file, so a failed save keeps the old file. A failed write logs
  // "read <name> error:<message>" and raises nothing; a parent folder that cannot be made throws.
  static void SaveFileByXXTea(const std::string& strName, const std::string& pData);
  // Copies `length` bytes; a range outside either array logs "ByteCopy:<message>" and copies nothing.
  static void ByteCopy(std::span<const uint8_t> source, int sourceIndex, std::span<uint8_t> target,
                       int targetIndex, int length);
};

}  // namespace framework
