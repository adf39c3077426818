#pragma once
// Enciphered preferences and the AES text helpers of scripts.
//
// CryptoPrefs keeps its values in the engine preference store under the MD5 hex of the caller's
// key, as Base64 of AES-256-CBC (prefsKey, prefsIV) over the value's UTF-8 bytes zero-padded to a
// multiple of 16. The fixed IV and the missing MAC are what the stored format is; it hides values
// from a casual look and protects nothing.

#include <optional>
#include <string>

namespace engine {
class PreferenceStore;
}

namespace framework {

struct CryptoPrefs {
  // The store used (the engine's global one by default); for tests.
  static void UseStore(engine::PreferenceStore* store);
  static engine::PreferenceStore& Store();

  // The record name and value of a key and a text, as written to the store.
  static std::string RecordName(const std::string& key);
  static std::string RecordValue(const std::string& val);

  static void SetString(const std::string& key, const std::string& val);
  // A stored value that is not Base64 of whole blocks throws std::invalid_argument.
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetInt(const std::string& key, int val);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float val);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static void Save();
};

}  // namespace framework

namespace framework::Util {

// AES-256-CBC with PKCS#7 under the caller's key shaped to 32 characters (empty: 32 spaces;
// longer: cut; shorter: padded with spaces) and the utilIV setting. A key that is not ASCII
// throws std::invalid_argument. An empty str gives nullopt.
std::optional<std::string> AesEncrypt(const std::string& str, const std::string& key);
std::optional<std::string> ToHexStrFromByte(const std::string& str, const std::string& key);
// Invalid Base64 or a padding that does not check throws.
std::optional<std::string> AesDecrypt(const std::string& str, const std::string& key);

}  // namespace framework::Util
