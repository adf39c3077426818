/*
 * Wraps OpenSSL's one-shot digests and AES-CBC in functions over byte spans, and adds hexadecimal
 * and Base64 text by hand. Both AES directions run through one helper that checks key, IV and data
 * lengths before it touches OpenSSL. Wrong arguments throw std::invalid_argument, while a failure
 * inside OpenSSL, a bad padding included, throws std::runtime_error. No state is kept between
 * calls.
 */
#include "framework/util/crypto.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace framework::crypto {

namespace {

// The buffer starts at the largest digest size and is cut to the length OpenSSL reports: 16 bytes
// for MD5, 20 for SHA-1.
Bytes Digest(std::span<const uint8_t> data, const EVP_MD* md) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  out.resize(len);
  return out;
}

const EVP_CIPHER* CbcFor(size_t key_len) {
  switch (key_len) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default:
      throw std::invalid_argument("AES key must be 16, 24 or 32 bytes, not " + std::to_string(key_len));
  }
}

Bytes Cbc(bool encrypt, std::span<const uint8_t> data, std::span<const uint8_t> key,
          std::span<const uint8_t> iv, Padding padding) {
  const EVP_CIPHER* cipher = CbcFor(key.size());
  if (iv.size() != 16) throw std::invalid_argument("AES IV must be 16 bytes");
  // Without padding nothing fills up the last block, so a partial one is refused here, with its
  // length in the message, rather than by the final call.
  if (padding == Padding::None && data.size() % 16 != 0)
    throw std::invalid_argument("AES data length " + std::to_string(data.size()) + " is not a multiple of 16");
  // The deleter frees the context on each way out, the throws below included.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES set-up failed");
  // OpenSSL pads by default. Left on for Padding::None, it would add a block on encryption and
  // demand valid padding on decryption.
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding == Padding::Pkcs7 ? 1 : 0);
  // One spare block, because PKCS#7 adds 1 to 16 bytes: 16 bytes of data become 32, while 20
  // become 32 as well.
  Bytes out(data.size() + 16);
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1)
    throw std::runtime_error("AES failed");
  // Writes behind the n bytes already produced. On decryption the padding is checked only here, so
  // a wrong key shows up at this point, though by chance a garbled last block can still end in
  // valid padding.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    throw std::runtime_error(encrypt ? "AES failed" : "AES padding does not check (wrong key or damaged data)");
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Bytes Md5(std::span<const uint8_t> data) { return Digest(data, EVP_md5()); }
Bytes Sha1(std::span<const uint8_t> data) { return Digest(data, EVP_sha1()); }

std::string Hex(std::span<const uint8_t> data, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  s.reserve(data.size() * 2);
  for (uint8_t b : data) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

std::string Md5Hex(std::string_view text) { return Hex(Md5(AsBytes(text))); }

std::string Base64Encode(std::span<const uint8_t> data) {
  std::string s;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  s.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    s += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One or two bytes are left over. A single byte 0x41 becomes v = 0x410000, whose top two 6-bit
  // groups are both 16, giving "QQ==". Two bytes give three characters and one "=".
  if (size_t rest = data.size() - i) {
    uint32_t v = data[i] << 16;
    if (rest == 2) v |= data[i + 1] << 8;
    s += kAlphabet[v >> 18];
    s += kAlphabet[(v >> 12) & 63];
    s += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    s += '=';
  }
  return s;
}

Bytes Base64Decode(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t.push_back(c);
  if (t.size() % 4 != 0) throw std::invalid_argument("invalid Base64 text: length is not a multiple of 4");
  size_t pad = 0;
  // Counts at most two "=" at the end. In "====" the first one then lies before the last two
  // characters and is rejected as an unexpected character.
  if (!t.empty() && t.back() == '=') pad = t.size() >= 2 && t[t.size() - 2] == '=' ? 2 : 1;
  Bytes out;
  out.reserve(t.size() / 4 * 3);
  uint32_t acc = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    uint32_t v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' && i >= t.size() - pad) v = 0;
    else throw std::invalid_argument("invalid Base64 text: unexpected character");
    // Four characters of 6 bits fill 24 bits, which leave as three bytes, high byte first; acc
    // then starts again from zero.
    acc = (acc << 6) | v;
    if (i % 4 == 3) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
    }
  }
  // Each "=" was decoded as zero bits and gave a surplus byte: "QQ==" yields 0x41, 0, 0 and keeps
  // only the first. Empty text has no padding and gives no bytes.
  out.resize(out.size() - pad);
  return out;
}

Bytes AesCbcEncrypt(std::span<const uint8_t> data, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                    Padding padding) {
  return Cbc(true, data, key, iv, padding);
}
Bytes AesCbcDecrypt(std::span<const uint8_t> data, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                    Padding padding) {
  return Cbc(false, data, key, iv, padding);
}

}  // namespace framework::crypto
