/*
 * Turns text into XXTEA cipher text on disk and back. Bytes are packed into 32-bit words, the word
 * cipher changes them in place, and the words are unpacked again; decryption runs the same rounds
 * backwards. Saving enciphers first, then puts the header in front and writes the whole file in
 * one go, while loading skips the header and deciphers the rest. Both take the key from the
 * current settings, so a file must be loaded under the key bytes it was saved with.
 */
#include "framework/util/xxtea.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/crypto.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace framework {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

// Mixes a word's neighbours, y after it and z before it, into the amount added to it. Decryption
// must pass the same sum, y, z, p and e as encryption did, or its subtraction does not undo the
// addition.
uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e, const uint32_t k[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Five bytes give (5 + 3) / 4 = 2 words, the second filled up with zeros; bytes 01 02 03 04 become
// 0x04030201.
std::vector<uint32_t> ToWords(std::span<const uint8_t> b) {
  std::vector<uint32_t> w((b.size() + 3) / 4, 0);
  for (size_t i = 0; i < b.size(); ++i) w[i / 4] |= static_cast<uint32_t>(b[i]) << (8 * (i % 4));
  return w;
}

void KeyWords(std::span<const uint8_t> key, uint32_t k[4]) {
  k[0] = k[1] = k[2] = k[3] = 0;
  for (size_t i = 0; i < key.size() && i < 16; ++i) k[i / 4] |= static_cast<uint32_t>(key[i]) << (8 * (i % 4));
}

std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& w, size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return b;
}

std::span<const uint8_t> FileKey() { return crypto::AsBytes(CipherKeys::Current().xxteaKey); }

}  // namespace

void XXTEA::EncryptWords(std::span<uint32_t> v, const uint32_t k[4]) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  if (n < 2) return;
  // Short data gets more rounds: 2 words take 6 + 26 = 32, 53 or more take 6. The words form a
  // ring, so z starts as the last one.
  uint32_t rounds = 6 + 52 / n, sum = 0, z = v[n - 1], y;
  while (rounds-- > 0) {
    sum += kDelta;
    uint32_t e = (sum >> 2) & 3, p;
    for (p = 0; p < n - 1; ++p) {
      y = v[p + 1];
      z = v[p] += Mx(sum, y, z, p, e, k);
    }
    y = v[0];
    // The loop leaves p at n - 1, and the last word's next neighbour is the first word, already
    // changed in this round.
    z = v[n - 1] += Mx(sum, y, z, p, e, k);
  }
}

void XXTEA::DecryptWords(std::span<uint32_t> v, const uint32_t k[4]) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  if (n < 2) return;
  // Starts at the sum encryption ended with; both wrap modulo 2^32.
  uint32_t rounds = 6 + 52 / n, sum = rounds * kDelta, y = v[0], z;
  while (rounds-- > 0) {
    uint32_t e = (sum >> 2) & 3, p;
    for (p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= Mx(sum, y, z, p, e, k);
    }
    z = v[n - 1];
    y = v[0] -= Mx(sum, y, z, p, e, k);
    sum -= kDelta;
  }
}

std::vector<uint8_t> XXTEA::Encrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key) {
  if (Data.empty()) return {};
  std::vector<uint32_t> v = ToWords(Data);
  // Five bytes make two data words plus the length word 5, so 12 bytes come out. The length lets
  // Decrypt drop the zero padding.
  v.push_back(static_cast<uint32_t>(Data.size()));
  uint32_t k[4];
  KeyWords(Key, k);
  EncryptWords(v, k);
  return ToBytes(v, v.size() * 4);
}

std::vector<uint8_t> XXTEA::Decrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key) {
  if (Data.empty()) return {};
  std::vector<uint32_t> v = ToWords(Data);
  uint32_t k[4];
  KeyWords(Key, k);
  DecryptWords(v, k);
  // The length word itself is no plain text: the plain length fits in the words before it.
  const uint64_t m = v.back();
  // This also keeps ToBytes inside the words: three words allow at most 8 bytes.
  if (m > 4 * (static_cast<uint64_t>(v.size()) - 1))
    throw std::runtime_error("the length word " + std::to_string(m) + " does not fit the data");
  return ToBytes(v, static_cast<size_t>(m));
}

void XXTeaFile::ByteCopy(std::span<const uint8_t> source, int sourceIndex, std::span<uint8_t> target,
                         int targetIndex, int length) {
  // Signs are tested first, because a negative int would turn into a huge size_t.
  if (sourceIndex < 0 || targetIndex < 0 || length < 0 ||
      static_cast<size_t>(sourceIndex) + length > source.size() ||
      static_cast<size_t>(targetIndex) + length > target.size()) {
    Util::LogError("ByteCopy:std::out_of_range: the copy range lies outside the arrays");
    return;
  }
  if (length > 0) std::memcpy(target.data() + targetIndex, source.data() + sourceIndex, length);
}

std::string XXTeaFile::LoadFileByXXTea(const std::string& strName) {
  const std::filesystem::path p = Util::MapPath(strName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return "";
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + strName);
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  in.seekg(0);
  // Stands before the try block, so it reaches the caller, unlike the failures below. A failed
  // tellg gives -1 and ends here too.
  if (n < s_nFileHeadLen)
    throw std::runtime_error("read " + strName + " error: the file is shorter than its " +
                             std::to_string(s_nFileHeadLen) + "-byte header");
  try {
    std::vector<uint8_t> buffer(static_cast<size_t>(n));
    if (!in.read(reinterpret_cast<char*>(buffer.data()), n)) throw std::runtime_error("read failed");
    std::vector<uint8_t> payload(buffer.size() - s_nFileHeadLen);
    ByteCopy(buffer, s_nFileHeadLen, payload, 0, static_cast<int>(payload.size()));
    return crypto::AsText(XXTEA::Decrypt(payload, FileKey()));
  } catch (const std::exception& e) {
    Util::LogError("read " + strName + " error:" + e.what());
    return "";
  }
}

void XXTeaFile::SaveFileByXXTea(const std::string& strName, const std::string& pData) {
  const std::filesystem::path p = Util::MapPath(strName);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  const std::vector<uint8_t> cipher = XXTEA::Encrypt(crypto::AsBytes(pData), FileKey());
  std::string file(s_strFileType);
  // The list form appends the zero byte as well, where a C string would stop at it. 9 + 3 + 4
  // length bytes make up s_nFileHeadLen.
  file += {'\x00', '\xCC', '\xCC'};
  const uint32_t len = static_cast<uint32_t>(cipher.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(len >> (8 * i)));
  file += crypto::AsText(cipher);
  std::string error;
  if (!engine::WriteFileAtomic(p, file, &error)) {
    // Scripts expect no raise here; the line goes to the engine log whatever the log switch says.
    engine::Log::Error("read " + strName + " error:" + error);
  }
}

}  // namespace framework
