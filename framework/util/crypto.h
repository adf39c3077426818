#pragma once
// Byte-level primitives shared by the enciphered files, preferences and helpers: MD5 and SHA-1
// digests and AES-CBC from OpenSSL, a strict Base64 codec and hexadecimal text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework::crypto {

using Bytes = std::vector<uint8_t>;

inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string AsText(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Bytes Md5(std::span<const uint8_t> data);
Bytes Sha1(std::span<const uint8_t> data);
// Lower-case by default.
std::string Hex(std::span<const uint8_t> data, bool upper = false);
std::string Md5Hex(std::string_view text);

// Standard alphabet with "=" padding, no line breaks.
std::string Base64Encode(std::span<const uint8_t> data);
// Strict: ASCII white space is skipped; the rest must be a multiple of 4 characters of the
// alphabet with at most two "=" at the very end. Throws std::invalid_argument otherwise.
Bytes Base64Decode(std::string_view text);

enum class Padding { None, Pkcs7 };
// AES-CBC; the key length picks AES-128, -192 or -256 (other lengths throw std::invalid_argument),
// the IV must be 16 bytes. Without padding the data must be a multiple of 16 bytes. A padding that
// does not check on decryption throws std::runtime_error.
Bytes AesCbcEncrypt(std::span<const uint8_t> data, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, Padding padding);
Bytes AesCbcDecrypt(std::span<const uint8_t> data, std::span<const uint8_t> key,
                    std::span<const uint8_t> iv, Padding padding);

}  // namespace framework::crypto
