/*
 * Decrypts messages that carry their key inside them, and encrypts or decrypts bytes, text and
 * files under a password. For messages, the key is cut out first, the rest is decoded from Base64,
 * and the text goes to a script callback. For passwords, a key is derived from the password and
 * the salt setting on each call. Enciphered files begin with a plain marker, which decides whether
 * a file still needs work, so repeating an encryption or decryption of a file leaves it unchanged.
 */
#include "framework/util/encryption.h"

#include <filesystem>
#include <stdexcept>

#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/crypto.h"
#include "framework/util/util.h"

namespace framework {

// Cuts the key out and joins what lay on both sides of it. With 76 characters p is 12, so the key
// is characters 12 to 43 and 44 remain, the Base64 length of 32 bytes. As p is below 32, only
// messages shorter than 32 characters are refused.
std::pair<std::string, std::string> Encryption::SplitMessage(const std::string& data) {
  const size_t p = data.size() % 32;
  if (data.size() < p + 32) throw std::invalid_argument("the message is shorter than its key");
  return {data.substr(p, 32), data.substr(0, p) + data.substr(p + 32)};
}

void Encryption::AESDecryption(const std::string& data, const engine::lua::LuaCallback& luaCb) {
  auto [key, rest] = SplitMessage(data);
  AESDecryptionByKey(key, rest, luaCb);
}

void Encryption::AESDecryptionByKey(const std::string& key, const std::string& str,
                                    const engine::lua::LuaCallback& luaCb) {
  // Runs even without a callback, so a damaged message throws either way.
  std::string text = DoDecryption(key, str);
  if (luaCb) luaCb.Call(text);
}

std::string Encryption::DoDecryption(const std::string& key, const std::string& dataStr) {
  const crypto::Bytes cipher = crypto::Base64Decode(dataStr);
  // The first 16 characters of the key serve as the IV. A key of 32 characters selects AES-256;
  // one shorter than 16 fails the length checks of the cipher.
  return DecryptStringFromBytes_Aes(cipher, crypto::AsBytes(key), crypto::AsBytes(key.substr(0, 16)));
}

std::string Encryption::DecryptStringFromBytes_Aes(std::span<const uint8_t> cipherText,
                                                   std::span<const uint8_t> Key, std::span<const uint8_t> IV) {
  if (cipherText.empty()) throw std::invalid_argument("cipherText");
  if (Key.empty()) throw std::invalid_argument("Key");
  if (IV.empty()) throw std::invalid_argument("IV");
  std::string text = crypto::AsText(crypto::AesCbcDecrypt(cipherText, Key, IV, crypto::Padding::None));
  // Drops a leading UTF-8 byte order mark. Padding bytes at the end stay in the text, because the
  // cipher ran with Padding::None.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

namespace {

crypto::Bytes Concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  crypto::Bytes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

crypto::Bytes AesIV() { return crypto::Base64Decode(CipherKeys::Current().aesIV); }

// A path that is no regular file gives nullopt, but a file that exists and cannot be read throws,
// so callers can skip the first case without hiding the second.
std::optional<crypto::Bytes> ReadAll(const std::string& path) {
  std::error_code ec;
  const auto p = Util::MapPath(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  auto text = engine::ReadWholeFile(p);
  if (!text) throw std::runtime_error("cannot read " + path);
  return crypto::Bytes(text->begin(), text->end());
}

bool HasHead(const crypto::Bytes& b) {
  const std::string_view head(AES::AESHead);
  return b.size() >= head.size() && crypto::AsText(std::span(b).first(head.size())) == head;
}

void WriteAll(const std::string& path, std::span<const uint8_t> data) {
  std::string error;
  if (!engine::WriteFileAtomic(Util::MapPath(path), crypto::AsText(data), &error))
    throw std::runtime_error("cannot write " + path + ": " + error);
}

}  // namespace

// Needs 32 bytes while SHA-1 gives 20, so the hash chain supplies the first 20 and a further hash
// over its last but one step supplies the other 12.
std::vector<uint8_t> AES::DeriveKey(const std::string& password) {
  const crypto::Bytes salt = crypto::Base64Decode(CipherKeys::Current().aesSalt);
  crypto::Bytes t = crypto::Sha1(Concat(crypto::AsBytes(password), salt));
  crypto::Bytes t99;
  for (int c = 2; c <= 100; ++c) {
    // On entry to round c, t holds T(c-1); in round 100 that is T99, which must be saved before
    // the last hash overwrites it.
    if (c == 100) t99 = t;
    t = crypto::Sha1(t);
  }
  crypto::Bytes dk = t;
  const crypto::Bytes ext = crypto::Sha1(Concat(crypto::AsBytes("1"), t99));
  dk.insert(dk.end(), ext.begin(), ext.begin() + 12);
  return dk;
}

// Refuses empty input and an empty password; the two messages say that the plain text or the key
// must not be empty.
std::vector<uint8_t> AES::AESEncrypt(std::span<const uint8_t> EncryptByte, const std::string& EncryptKey) {
  if (EncryptByte.empty()) throw std::invalid_argument("明文不得为空");
  if (EncryptKey.empty()) throw std::invalid_argument("密钥不得为空");
  return crypto::AesCbcEncrypt(EncryptByte, DeriveKey(EncryptKey), AesIV(), crypto::Padding::Pkcs7);
}

std::vector<uint8_t> AES::AESDecrypt(std::span<const uint8_t> DecryptByte, const std::string& DecryptKey) {
  if (DecryptByte.empty()) throw std::invalid_argument("密文不得为空");
  if (DecryptKey.empty()) throw std::invalid_argument("密钥不得为空");
  return crypto::AesCbcDecrypt(DecryptByte, DeriveKey(DecryptKey), AesIV(), crypto::Padding::Pkcs7);
}

std::string AES::AESEncryptText(const std::string& text, const std::string& key) {
  return crypto::Base64Encode(AESEncrypt(crypto::AsBytes(text), key));
}

std::string AES::AESDecryptText(const std::string& base64, const std::string& key) {
  return crypto::AsText(AESDecrypt(crypto::Base64Decode(base64), key));
}

// The marker at the front stops a second encryption. A file of 100 bytes becomes 122: 10 of marker
// and 112 of cipher, padded up to whole blocks. An empty file throws in AESEncrypt.
void AES::AESFileEncrypt(const std::string& path, const std::string& EncrptyKey) {
  engine::Log::Error(path);
  auto content = ReadAll(path);
  if (!content || HasHead(*content)) return;
  crypto::Bytes out(crypto::AsBytes(AESHead).begin(), crypto::AsBytes(AESHead).end());
  // Finished before the file is written, so a throw from the cipher leaves the file untouched.
  const crypto::Bytes cipher = AESEncrypt(*content, EncrptyKey);
  out.insert(out.end(), cipher.begin(), cipher.end());
  WriteAll(path, out);
}

// A file without the marker counts as plain and stays as it is. The marker is cut off before
// decryption; if nothing follows it, AESDecrypt throws and the file is not rewritten.
void AES::AESFileDecrypt(const std::string& path, const std::string& EncrptyKey) {
  auto content = ReadAll(path);
  if (!content || !HasHead(*content)) return;
  WriteAll(path, AESDecrypt(std::span(*content).subspan(std::string_view(AESHead).size()), EncrptyKey));
}

// Leaves the file alone and returns the plain bytes. Standard exceptions end here as nullopt, so
// only the log tells a failed decryption from a missing or unmarked file.
std::optional<std::vector<uint8_t>> AES::AESFileByteDecrypt(const std::string& path, const std::string& EncrptyKey) {
  try {
    auto content = ReadAll(path);
    if (!content || !HasHead(*content)) return std::nullopt;
    return AESDecrypt(std::span(*content).subspan(std::string_view(AESHead).size()), EncrptyKey);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("AESFileByteDecrypt: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace framework
