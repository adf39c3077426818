/*
 * Stores preferences under hashed names with enciphered values, and offers scripts a separate pair
 * of AES text helpers. Integers and floats are turned into text and take the same path as strings,
 * so the string functions alone deal with the cipher. Keys and IVs are read from
 * CipherKeys::Current at each call, so a value written under one set of keys does not read back
 * under another. The script helpers never touch the store; they use the caller's key, PKCS#7 and
 * the utilIV setting.
 */
#include "framework/util/crypto_prefs.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "engine/io/preference_store.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/crypto.h"

namespace framework {

namespace {

// Borrowed, not owned: the store must stay alive until UseStore gets another one or null, which
// selects the global store again.
engine::PreferenceStore* g_store = nullptr;

crypto::Bytes PrefsIV() { return crypto::Base64Decode(CipherKeys::Current().prefsIV); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void CryptoPrefs::UseStore(engine::PreferenceStore* store) { g_store = store; }
engine::PreferenceStore& CryptoPrefs::Store() { return g_store ? *g_store : engine::PreferenceStore::Global(); }

std::string CryptoPrefs::RecordName(const std::string& key) { return crypto::Md5Hex(key); }

// Zero-pads to whole blocks, since the cipher runs without padding: 5 bytes grow to (5 + 15) / 16
// * 16 = 16, and 16 stay 16. An empty text is stored as it is, with no cipher block.
std::string CryptoPrefs::RecordValue(const std::string& val) {
  if (val.empty()) return "";
  crypto::Bytes plain(crypto::AsBytes(val).begin(), crypto::AsBytes(val).end());
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  return crypto::Base64Encode(crypto::AesCbcEncrypt(plain, crypto::AsBytes(CipherKeys::Current().prefsKey),
                                                    PrefsIV(), crypto::Padding::None));
}

void CryptoPrefs::SetString(const std::string& key, const std::string& val) {
  Store().SetString(RecordName(key), RecordValue(val));
}

std::string CryptoPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  const std::string name = RecordName(key);
  // The default stands in for a missing record, so the comparison below returns it without
  // deciphering it. A stored record that happens to equal the default is returned raw in the same
  // way.
  const std::string stored = Store().HasKey(name) ? Store().GetString(name, defaultValue) : defaultValue;
  if (stored == defaultValue) return stored;
  const crypto::Bytes cipher = crypto::Base64Decode(stored);
  if (cipher.size() % 16 != 0)
    throw std::invalid_argument("the stored preference is not a whole number of cipher blocks");
  // The length of the value is not recorded, so the zero padding can only be told by its position:
  // all NULs at the end go, and a value that itself ended in NULs loses them too.
  std::string text = crypto::AsText(crypto::AesCbcDecrypt(
      cipher, crypto::AsBytes(CipherKeys::Current().prefsKey), PrefsIV(), crypto::Padding::None));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void CryptoPrefs::SetInt(const std::string& key, int val) { SetString(key, std::to_string(val)); }

// The default travels as text through GetString and applies only when the record is missing. A
// record that is present but is not a whole int gives 0: " +12 " reads as 12, while "12x" and an
// out-of-range number read as 0.
int CryptoPrefs::GetInt(const std::string& key, int defaultValue) {
  const std::string text = GetString(key, std::to_string(defaultValue));
  std::string_view t = Trim(text);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty() ? v : 0;
}

namespace {
// Keeps seven significant digits: 0.1f is stored as "0.1", but 16777216 as "1.677722e+07", which
// reads back as 16777220.
std::string GeneralText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}
}  // namespace

void CryptoPrefs::SetFloat(const std::string& key, float val) { SetString(key, GeneralText(val)); }

// Follows the rules of GetInt: surrounding blanks and a leading plus are dropped, the whole text
// must parse, and anything else gives 0 rather than the default.
float CryptoPrefs::GetFloat(const std::string& key, float defaultValue) {
  const std::string text = GetString(key, GeneralText(defaultValue));
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty() ? v : 0.0f;
}

bool CryptoPrefs::HasKey(const std::string& key) { return Store().HasKey(RecordName(key)); }
void CryptoPrefs::DeleteKey(const std::string& key) { Store().DeleteKey(RecordName(key)); }
void CryptoPrefs::DeleteAll() { Store().DeleteAll(); }
void CryptoPrefs::Save() { Store().Save(); }

}  // namespace framework

namespace framework::Util {

namespace {

// The ASCII check makes one character one byte, so the result is exactly the 32 bytes that select
// AES-256. "abc" gains 29 spaces, hence "abc" and "abc " shape to the same key.
std::string ShapeKey(const std::string& key) {
  for (unsigned char c : key)
    if (c >= 0x80) throw std::invalid_argument("the AES key must be ASCII text");
  std::string k = key.substr(0, 32);
  k.resize(32, ' ');
  return k;
}

// Shared by the Base64 and the hexadecimal form, which differ only in how they write these bytes.
std::optional<crypto::Bytes> Cipher(const std::string& str, const std::string& key) {
  if (str.empty()) return std::nullopt;
  return crypto::AesCbcEncrypt(crypto::AsBytes(str), crypto::AsBytes(ShapeKey(key)),
                               crypto::AsBytes(CipherKeys::Current().utilIV), crypto::Padding::Pkcs7);
}

}  // namespace

std::optional<std::string> AesEncrypt(const std::string& str, const std::string& key) {
  auto c = Cipher(str, key);
  if (!c) return std::nullopt;
  return crypto::Base64Encode(*c);
}

std::optional<std::string> ToHexStrFromByte(const std::string& str, const std::string& key) {
  auto c = Cipher(str, key);
  if (!c) return std::nullopt;
  return crypto::Hex(*c, true);
}

// Reverses AesEncrypt, not ToHexStrFromByte: the input is decoded as Base64, so hexadecimal text
// would be read as different bytes.
std::optional<std::string> AesDecrypt(const std::string& str, const std::string& key) {
  if (str.empty()) return std::nullopt;
  return crypto::AsText(crypto::AesCbcDecrypt(crypto::Base64Decode(str), crypto::AsBytes(ShapeKey(key)),
                                              crypto::AsBytes(CipherKeys::Current().utilIV),
                                              crypto::Padding::Pkcs7));
}

}  // namespace framework::Util
