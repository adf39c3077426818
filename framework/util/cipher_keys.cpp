/*
 * Holds one process-wide set of cipher key texts, filled from the build defaults on first use and
 * then changed one member at a time by setting name. Set checks the form of a value before storing
 * it, so code that later decodes or slices the text meets the length it expects. Nothing here
 * locks, so changes and reads belong on one thread.
 */
#include "framework/util/cipher_keys.h"

#include <stdexcept>

#include "framework/util/cipher_keys_default.h"
#include "framework/util/crypto.h"

namespace framework {

namespace {

bool Ascii(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

bool AlphaNum(const std::string& v) {
  for (unsigned char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Sixteen bytes encode to 22 characters and two "=", so a text of exactly 24 leaves no room for
// white space, which the decoder would skip.
bool Base64Of16(const std::string& v) {
  try {
    return v.size() == 24 && crypto::Base64Decode(v).size() == 16;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

CipherKeys CipherKeys::Defaults() {
  using namespace cipher_defaults;
  // Positional: the order must follow the members of CipherKeys. All are strings, so a swapped
  // pair would still compile.
  return {kXXTeaKey, kPrefsKey, kPrefsIV, kUtilIV, kAesIV, kAesSalt};
}

CipherKeys& CipherKeys::Current() {
  static CipherKeys keys = Defaults();
  return keys;
}

bool CipherKeys::Set(const std::string& name, const std::string& value) {
  CipherKeys& k = Current();
  // Throws before the assignment that follows it, so a rejected value leaves the old one in place.
  // The message gives the setting and the wanted form but not the value, which keeps key text out
  // of logs.
  auto check = [&](bool ok, const char* form) {
    if (!ok) throw std::invalid_argument("host." + name + " must be " + form);
  };
  if (name == "xxteaKey") {
    check(!value.empty() && Ascii(value), "a non-empty ASCII text");
    k.xxteaKey = value;
  } else if (name == "prefsKey") {
    check(value.size() == 32 && AlphaNum(value), "32 ASCII letters and digits");
    k.prefsKey = value;
  } else if (name == "prefsIV" || name == "aesIV" || name == "aesSalt") {
    check(Base64Of16(value), "a 24-character Base64 text of 16 bytes");
    (name == "prefsIV" ? k.prefsIV : name == "aesIV" ? k.aesIV : k.aesSalt) = value;
  } else if (name == "utilIV") {
    check(value.size() == 16 && Ascii(value), "16 ASCII characters");
    k.utilIV = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace framework
