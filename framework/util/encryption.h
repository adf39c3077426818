#pragma once
// Decryption of messages that carry their own key, and password-based AES of bytes and files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/meta/value.h"

namespace framework {

// The message form puts the 32-character key inside the message itself (at length mod 32): this
// is what the peer sends, and it gives no confidentiality to anyone who knows the rule.
struct Encryption {
  static void AESDecryption(const std::string& data, const engine::lua::LuaCallback& luaCb);
  static void AESDecryptionByKey(const std::string& key, const std::string& str,
                                 const engine::lua::LuaCallback& luaCb);
  static std::string DoDecryption(const std::string& key, const std::string& dataStr);
  // AES-CBC, no padding removed; a missing argument throws std::invalid_argument naming it.
  static std::string DecryptStringFromBytes_Aes(std::span<const uint8_t> cipherText,
                                                std::span<const uint8_t> Key, std::span<const uint8_t> IV);
  // The key and the remaining cipher text of a message (p = length mod 32).
  static std::pair<std::string, std::string> SplitMessage(const std::string& data);
};

// AES-256-CBC with PKCS#7 and the aesIV setting; the key is derived from the password and the
// aesSalt setting by PBKDF1-SHA1 (100 iterations), extended to 32 bytes (see DeriveKey).
struct AES {
  static constexpr const char* AESHead = "TovrakLlil";

  // DK[0..20) = T100 with T1 = SHA1(P || S), Tc = SHA1(T(c-1)); DK[20..32) = SHA1("1" || T99)[0..12).
  static std::vector<uint8_t> DeriveKey(const std::string& password);

  static std::vector<uint8_t> AESEncrypt(std::span<const uint8_t> EncryptByte, const std::string& EncryptKey);
  static std::vector<uint8_t> AESDecrypt(std::span<const uint8_t> DecryptByte, const std::string& DecryptKey);
  // Text forms: UTF-8 text to Base64 cipher text, and back.
  static std::string AESEncryptText(const std::string& text, const std::string& key);
  static std::string AESDecryptText(const std::string& base64, const std::string& key);

  // In place, through a temporary file: a failure leaves the file as it was and raises.
  static void AESFileEncrypt(const std::string& path, const std::string& EncrptyKey);
  static void AESFileDecrypt(const std::string& path, const std::string& EncrptyKey);
  // nullopt for a missing file, one without the marker, or one that does not decipher (logged).
  static std::optional<std::vector<uint8_t>> AESFileByteDecrypt(const std::string& path,
                                                                const std::string& EncrptyKey);
};

}  // namespace framework
