#pragma once
// The key texts of the enciphered files and preferences. They are settings (members of the host
// settings file's "host" key, with build defaults), never written to any log. Main thread.

#include <string>

namespace framework {

struct CipherKeys {
  std::string xxteaKey;  // "host.xxteaKey": ASCII text; its first 16 bytes key the XXTEA files
  std::string prefsKey;  // "host.prefsKey": 32 ASCII letters and digits (AES-256 key of CryptoPrefs)
  std::string prefsIV;   // "host.prefsIV": Base64 of 16 bytes
  std::string utilIV;    // "host.utilIV": 16 ASCII characters (Util.AesEncrypt and friends)
  std::string aesIV;     // "host.aesIV": Base64 of 16 bytes (AES)
  std::string aesSalt;   // "host.aesSalt": Base64 of 16 bytes (AES key derivation)

  // The build defaults.
  static CipherKeys Defaults();
  static CipherKeys& Current();

  // Sets the member that the settings name `name` (without "host.") holds. False when `name` is
  // none of them; throws std::invalid_argument (naming the setting, not its value) for a value
  // of the wrong form.
  static bool Set(const std::string& name, const std::string& value);
};

}  // namespace framework
