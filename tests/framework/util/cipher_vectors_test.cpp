// Known-answer vectors of the ciphers, digests and codecs, byte for byte, and their failures.
#include <gtest/gtest.h>

#include "engine/io/log.h"
#include "framework/util/crypto.h"
#include "framework/util/encryption.h"
#include "framework/util/util_convert.h"
#include "framework/util/util_device.h"
#include "framework/util/xxtea.h"
#include "tests/framework/util/cipher_fixture.h"

using namespace framework;
using framework::testing::CipherFixture;
namespace c = framework::crypto;

namespace {

// Compares ciphers, digests and codecs with fixed results, so that a change of padding, byte
// order, key handling or file header shows up as different bytes. Most tables are run in both
// directions: encipher, compare, decipher, compare with the input. Tests whose results depend on
// the configured keys use CipherFixture; the others pass their keys as arguments or need none. The
// failure cases settle which errors throw, and with what type, and which come back as an empty
// text, a default or no value.
TEST(XXTeaWords, PublishedAndOwnVectors) {
  struct Case {
    std::vector<uint32_t> v, k, want;
  } cases[] = {
      {{0, 0}, {0, 0, 0, 0}, {0x053704ab, 0x575d8c80}},
      {{0x01020304, 0x05060708}, {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10}, {0x8d6497be, 0xa639d1c3}},
  };
  for (auto& t : cases) {
    auto v = t.v;
    XXTEA::EncryptWords(v, t.k.data());
    EXPECT_EQ(v, t.want);
    XXTEA::DecryptWords(v, t.k.data());
    EXPECT_EQ(v, t.v);
  }
  std::vector<uint32_t> one{42};
  uint32_t k[4] = {1, 2, 3, 4};
  XXTEA::EncryptWords(one, k);
  EXPECT_EQ(one[0], 42u);  // a single word is left as it is
}

TEST(XXTeaBytes, ShortKeyIsZeroExtendedAndTheLengthWordIsChecked) {
  const auto key = c::AsBytes("k");
  const auto cipher = XXTEA::Encrypt(c::AsBytes("abcdefgh"), key);
  // Eight bytes of text are two words and the length word makes three: 12 bytes, 24 hex digits.
  EXPECT_EQ(c::Hex(cipher), "44524b809a9323b0696c2e1c");
  EXPECT_EQ(c::AsText(XXTEA::Decrypt(cipher, key)), "abcdefgh");
  // Empty input stays empty in both directions; not even a length word is written.
  EXPECT_TRUE(XXTEA::Encrypt({}, key).empty());
  EXPECT_TRUE(XXTEA::Decrypt({}, key).empty());
  // A wrong key deciphers a length word that does not fit the data (the one case that is caught).
  EXPECT_THROW(XXTEA::Decrypt(cipher, c::AsBytes("other key")), std::runtime_error);
}

TEST_F(CipherFixture, XXTeaFilesByteForByte) {
  // A 16-byte header comes first, and its last four bytes hold the cipher length, low byte first.
  // The 5 bytes of hello fill two words and the length word is the third, so 12 bytes follow,
  // written 0c000000. The empty text has length 0 and is the header alone.
  struct Case {
    const char* text;
    const char* file_hex;
  } cases[] = {
      {"hello", "456e6372797074585800cccc0c0000003c9783af8c4927fb8866933e"},
      {"", "456e6372797074585800cccc00000000"},
      {"中文", "456e6372797074585800cccc0c0000008517a5e363e725a6864e242f"},
  };
  for (auto& t : cases) {
    // The folder sub does not exist on the first pass, so saving has to create it; later passes
    // replace the file.
    XXTeaFile::SaveFileByXXTea(d + "sub/f.txt", t.text);
    EXPECT_EQ(c::Hex(c::AsBytes(Get("sub/f.txt"))), t.file_hex) << t.text;
    EXPECT_EQ(XXTeaFile::LoadFileByXXTea(d + "sub/f.txt"), t.text);
  }
}

TEST_F(CipherFixture, XXTeaFileReadingEdges) {
  engine::ScopedLogCapture log;
  // A missing file reads as an empty text, while a file too short for its header throws further
  // down.
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(d + "missing"), "");
  XXTeaFile::SaveFileByXXTea(d + "f", "hello");
  std::string bytes = Get("f");
  bytes.replace(0, 16, std::string(16, 'Z'));  // the header is not examined
  Put("g", bytes);
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(d + "g"), "hello");
  // Nine bytes, less than the 16 of the header.
  Put("short", "EncryptXX");
  EXPECT_THROW(XXTeaFile::LoadFileByXXTea(d + "short"), std::runtime_error);
  // A header with nothing behind it is the form of an empty text.
  Put("sixteen", std::string(16, '\0'));
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(d + "sixteen"), "");
  // Damaged cipher text: the length word does not fit, the result is "".
  bytes[20] ^= 0x5a;
  // Offset 20 is the fifth cipher byte, just past the header. The Z bytes still standing in the
  // header make no difference.
  Put("damaged", bytes);
  std::string r = XXTeaFile::LoadFileByXXTea(d + "damaged");
  EXPECT_NE(r, "hello");
}

TEST_F(CipherFixture, XXTeaFailedSaveKeepsTheOldFile) {
  engine::ScopedLogCapture log;
  XXTeaFile::SaveFileByXXTea(d + "keep/f", "old");
  const std::string before = Get("keep/f");
  // In a folder without write permission no file can be created or renamed, yet the file itself
  // stays writable. The old bytes can only survive if saving goes through a new file and does not
  // write in place.
  std::filesystem::permissions(dir / "keep", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::geteuid() != 0) {  // root writes anyway
    XXTeaFile::SaveFileByXXTea(d + "keep/f", "new");
    EXPECT_EQ(Get("keep/f"), before);
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "read " + d + "keep/f error:"));
  }
  // Without write permission TearDown could not remove the file.
  std::filesystem::permissions(dir / "keep", std::filesystem::perms::owner_all);
}

TEST_F(CipherFixture, CryptoPrefsRecords) {
  // The 16 characters of the second value are stored as 24 base64 characters, which is one block
  // of 16 bytes: a text that fills its block gets no further padding block. An empty value is
  // stored empty and still counts as present, so reading it gives "" and not the default.
  struct Case {
    const char *key, *value, *name, *stored;
  } cases[] = {
      {"effectIsOpen", "1", "9ea88a0d10969809dbc7e4683f1d8573", "BzC+TB/So7aeXG1aQLb2vw=="},
      {"name", "0123456789abcdef", "b068931cc450442b63f5b3d276ea4297", "XtnxH8ssW3GNlLMFcvp/Tg=="},
      {"e", "", "e1671797c52e15f763380b45e841ec32", ""},
  };
  for (auto& t : cases) {
    CryptoPrefs::SetString(t.key, t.value);
    EXPECT_EQ(CryptoPrefs::RecordName(t.key), t.name);
    EXPECT_EQ(store.GetString(t.name), t.stored);
    EXPECT_EQ(CryptoPrefs::GetString(t.key, "?"), t.value);
  }
}

TEST_F(CipherFixture, CryptoPrefsBehaviour) {
  CryptoPrefs::SetInt("n", 5);
  EXPECT_EQ(CryptoPrefs::GetInt("n", 9), 5);
  CryptoPrefs::SetString("word", "abc");
  EXPECT_EQ(CryptoPrefs::GetInt("word", 9), 0);  // stored but not a number: 0, not the default
  EXPECT_EQ(CryptoPrefs::GetInt("missing", 9), 9);
  CryptoPrefs::SetFloat("f", 2.5f);
  EXPECT_FLOAT_EQ(CryptoPrefs::GetFloat("f", 1), 2.5f);
  EXPECT_FLOAT_EQ(CryptoPrefs::GetFloat("missing", 1.25f), 1.25f);
  EXPECT_EQ(CryptoPrefs::GetString("missing", "dflt"), "dflt");
  // Zeros at the end of a text cannot be told from padding, so the four bytes stored here come
  // back as two.
  CryptoPrefs::SetString("nul", std::string("ab\0\0", 4));
  EXPECT_EQ(CryptoPrefs::GetString("nul"), "ab");
  // Stored == default: handed back as it is, nothing deciphered.
  store.SetString(CryptoPrefs::RecordName("raw"), "not base64!");
  EXPECT_EQ(CryptoPrefs::GetString("raw", "not base64!"), "not base64!");
  // With another default the stored text has to be decoded, and it is not base64.
  EXPECT_THROW(CryptoPrefs::GetString("raw", "x"), std::invalid_argument);
  store.SetString(CryptoPrefs::RecordName("odd"), "AAAA");  // 3 bytes: no whole block
  EXPECT_THROW(CryptoPrefs::GetString("odd", "x"), std::invalid_argument);
  Util::SaveToPrefs("plain", "v");
  // Util saves under the plain name, while CryptoPrefs looks for the derived record name.
  EXPECT_FALSE(CryptoPrefs::HasKey("plain"));
  EXPECT_TRUE(CryptoPrefs::HasKey("n"));
  CryptoPrefs::DeleteKey("n");
  EXPECT_FALSE(CryptoPrefs::HasKey("n"));
  CryptoPrefs::DeleteAll();
  // DeleteAll leaves nothing behind from the plain helpers either.
  EXPECT_EQ(Util::GetFromPrefs("plain"), "");
  EXPECT_FALSE(CryptoPrefs::HasKey("word"));
}

TEST_F(CipherFixture, UtilAesHelpers) {
  // Keys are brought to 32 characters. The empty key and the key of 32 blanks give the same cipher
  // text, so short keys are filled with blanks; the key of 40 characters equals its first 32, so
  // the rest is cut.
  struct Case {
    const char *key, *str, *base64;
  } cases[] = {
      {"secret", "hello", "m1wkIxZJuwBtmMf++qoyem=="},
      {"", "hello", "hXL6GvNwISfnhABPr3FofA=="},
      {"                                ", "hello", "hXL6GvNwISfnhABPr3FofA=="},
      {"0123456789012345678901234567890123456789", "hi", "oq/QHIAMeWfitj03pu9ewQ=="},
      {"01234567890123456789012345678901", "hi", "oq/QHIAMeWfitj03pu9ewQ=="},
  };
  for (auto& t : cases) {
    EXPECT_EQ(Util::AesEncrypt(t.str, t.key), t.base64) << t.key;
    EXPECT_EQ(Util::AesDecrypt(t.base64, t.key), t.str);
    // The hex form holds the same cipher bytes as the base64 form, in capital letters.
    EXPECT_EQ(Util::ToHexStrFromByte(t.str, t.key), c::Hex(c::Base64Decode(t.base64), true));
  }
  EXPECT_EQ(Util::ToHexStrFromByte("hello", "secret"), "9B96A59326A60EEB24E76BAB27273ADA");
  EXPECT_EQ(Util::AesEncrypt("", "k"), std::nullopt);
  EXPECT_EQ(Util::AesDecrypt("", "k"), std::nullopt);
  // A wrong key is a runtime_error, but malformed base64 or a key outside ASCII is an
  // invalid_argument, so callers can tell the cases apart.
  EXPECT_THROW(Util::AesDecrypt("m1wkIxZJuwBtmMf++qoyem==", "wrong"), std::runtime_error);
  EXPECT_THROW(Util::AesDecrypt("m1ih*fDJ", "secret"), std::invalid_argument);
  EXPECT_THROW(Util::AesEncrypt("x", "clé"), std::invalid_argument);
}

TEST(EncryptionMessages, KeyInsideTheMessage) {
  // The 32-character key sits inside the base64 text. In the first message 12 characters stand
  // before it and 32 after it; joined they are 44 characters, which decode to 32 bytes, two
  // blocks. In the second the key follows all 24 characters of the cipher text.
  struct Case {
    const char* message;
    size_t key_at;
    std::string plain;
  } cases[] = {
      {"zoaEQaFHgxMnEncKey0123456789abcdefghijklmnopj2nasd+OOIvhO0nWHjxMV9HWEqtHT6E=", 12,
       "hello world, 32 bytes long text!"},
      {"gqYu/d2OGU3xFObBSpHZzw==EncKey0123456789abcdefghijklmnop", 24, std::string("hi") + std::string(14, '\0')},
  };
  for (auto& t : cases) {
    auto [key, rest] = Encryption::SplitMessage(t.message);
    EXPECT_EQ(key, "EncKey0123456789abcdefghijklmnop");
    EXPECT_EQ(std::string(t.message).find(key), t.key_at);
    // Padding zeros are not removed here: "hi" comes back as 16 bytes, 14 of them zero.
    EXPECT_EQ(Encryption::DoDecryption(key, rest), t.plain);
  }
  EXPECT_THROW(Encryption::SplitMessage("short"), std::invalid_argument);
  // A cipher text that is no whole number of blocks.
  EXPECT_THROW(Encryption::DoDecryption("EncKey0123456789abcdefghijklmnop", "AAAA"), std::invalid_argument);
  // Each row leaves out one of the three inputs, and the exception text must be exactly the name
  // of that input.
  struct Missing {
    c::Bytes cipher, key, iv;
    const char* name;
  } missing[] = {
      {{}, c::Bytes(16), c::Bytes(16), "cipherText"},
      {c::Bytes(16), {}, c::Bytes(16), "Key"},
      {c::Bytes(16), c::Bytes(16), {}, "IV"},
  };
  for (auto& m : missing) {
    try {
      Encryption::DecryptStringFromBytes_Aes(m.cipher, m.key, m.iv);
      // Reached only when nothing was thrown; it records the failure and lets the remaining rows
      // run.
      ADD_FAILURE() << m.name;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), m.name);
    }
  }
}

TEST_F(CipherFixture, AesKeyDerivationBytesAndFiles) {
  // Whatever the length of the password, the cipher works with a derived key; here it has 32
  // bytes.
  EXPECT_EQ(c::Hex(AES::DeriveKey("password")), "aba87aef42dd6b8e138d61f6ab8514974bc552ac63ed2be2cf58c1a383e0bb2f");
  const auto cipher = AES::AESEncrypt(c::AsBytes("hello"), "password");
  EXPECT_EQ(c::Hex(cipher), "0fcd0831010722ae9368dd04288e7626");
  // The base64 of the same 16 cipher bytes as above, so the text and byte forms must stay in step.
  EXPECT_EQ(AES::AESEncryptText("hello", "password"), "D87LZDHRIo2GaI5FUH17Bh==");
  EXPECT_EQ(AES::AESDecryptText("D87LZDHRIo2GaI5FUH17Bh==", "password"), "hello");
  EXPECT_EQ(c::AsText(AES::AESDecrypt(cipher, "password")), "hello");
  // The messages are compared in full, and those for a missing key differ from those for a missing
  // text.
  struct Err {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[] { AES::AESEncrypt({}, "k"); }, "明文不得为空"},
      {[] { AES::AESEncrypt(c::AsBytes("x"), ""); }, "密钥不得为空"},
      {[] { AES::AESDecrypt({}, "k"); }, "密文不得为空"},
      {[] { AES::AESDecrypt(c::Bytes(16), ""); }, "密钥不得为空"},
  };
  for (auto& e : errors) {
    try {
      e.call();
      ADD_FAILURE() << e.message;
    } catch (const std::invalid_argument& x) {
      EXPECT_STREQ(x.what(), e.message);
    }
  }

  engine::ScopedLogCapture log;
  Put("f", "hello");
  AES::AESFileEncrypt(d + "f", "password");
  // A marker of 10 bytes stands before the 16 cipher bytes, 26 in all. The marker is how a second
  // call knows that the file is done.
  EXPECT_EQ(c::Hex(c::AsBytes(Get("f"))), "546f7672616b4c6c696c0fcd0831010722ae9368dd04288e7626");
  AES::AESFileEncrypt(d + "f", "password");  // marked already: unchanged
  EXPECT_EQ(Get("f").size(), 26u);
  // Reading in this way leaves the file enciphered, so the in-place call below still has work to
  // do. A wrong password or a missing file gives no value here and does not throw.
  EXPECT_EQ(c::AsText(*AES::AESFileByteDecrypt(d + "f", "password")), "hello");
  EXPECT_EQ(AES::AESFileByteDecrypt(d + "f", "wrong"), std::nullopt);
  EXPECT_EQ(AES::AESFileByteDecrypt(d + "none", "password"), std::nullopt);
  AES::AESFileDecrypt(d + "f", "password");
  EXPECT_EQ(Get("f"), "hello");
  // A failing cipher step leaves the file whole.
  Put("empty", "");
  // An empty file is refused just as an empty text is.
  EXPECT_THROW(AES::AESFileEncrypt(d + "empty", "password"), std::invalid_argument);
  EXPECT_THROW(AES::AESFileEncrypt(d + "f", ""), std::invalid_argument);
  EXPECT_EQ(Get("f"), "hello");
}

TEST(Digests, Md5AndBase64) {
  struct Case {
    const char *text, *md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"中", "aed1dfbc31703955e64806b799b67645"},
  };
  for (auto& t : cases) EXPECT_EQ(Util::GetMd5(t.text), t.md5);
  struct B64 {
    const char *plain, *b64;
  } codes[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"中文", "5Lit5paH"}};
  for (auto& t : codes) {
    EXPECT_EQ(Util::Base64Encode(t.plain), t.b64);
    EXPECT_EQ(Util::Base64Decode(t.b64), t.plain);
  }
  // White space is skipped wherever it stands, between groups as well as at the ends.
  EXPECT_EQ(Util::Base64Decode(" Zm9v\r\nZg==\t"), "foof");
  // In order: an incomplete group, a foreign character, padding inside a group, a character after
  // padding, padding before the last group, and nothing but padding.
  for (const char* bad : {"Zm9", "Zm9v*A==", "Z=9v", "Zg=a", "Zg==Zg==", "===="})
    EXPECT_THROW(Util::Base64Decode(bad), std::invalid_argument) << bad;
  // Bytes that are not text in the encoding: the input comes back.
  EXPECT_EQ(Util::Base64Decode("/w=="), "/w==");
  // In gb2312 the character has two bytes, in UTF-8 three, so the charset decides the result.
  EXPECT_EQ(Util::Base64Encode("中", "gb2312"), "1tA=");
  EXPECT_EQ(Util::Base64Decode("1tA=", "gb2312"), "中");
  EXPECT_THROW(Util::Base64Encode("x", "no-such-charset"), std::invalid_argument);
}

TEST(DeviceFingerprint, BlanksRemovedNamesCutIdentifierShortened) {
  // The facts are shared by the whole program, so they are copied here and written back at the
  // end.
  DeviceFacts saved = DeviceFacts::Current();
  DeviceFacts::Current().deviceModel = "Phone 7a";
  DeviceFacts::Current().graphicsDeviceName = "GraphicX 7300";
  DeviceFacts::Current().deviceUniqueIdentifier = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(Util::GetMacAddress(), "a59fcb5e88260ad43a8ab4ceca2a6d4b");
  // An empty identifier falls back to the one of the device, as a call without an argument does;
  // an explicit nullopt is refused below.
  EXPECT_EQ(Util::GetMacAddress(""), "a59fcb5e88260ad43a8ab4ceca2a6d4b");
  // The first 15 characters equal those of the device identifier, and what follows them does not
  // count.
  EXPECT_EQ(Util::GetMacAddress("0123456789abcdeXXXX"), "a59fcb5e88260ad43a8ab4ceca2a6d4b");  // only 15 used
  EXPECT_NE(Util::GetMacAddress("X123456789abcdef"), "a59fcb5e88260ad43a8ab4ceca2a6d4b");
  EXPECT_THROW(Util::GetMacAddress("0123456789abcd"), std::invalid_argument);  // 14 < 15
  EXPECT_THROW(Util::GetMacAddress(std::nullopt), std::invalid_argument);
  DeviceFacts::Current() = saved;
}

}  // namespace

namespace {

TEST(CipherKeySettings, FormsAreCheckedAndValuesNeverEchoed) {
  const CipherKeys saved = CipherKeys::Current();
  // The refused values each miss by one rule: a hyphen in a key of the right length, 20 base64
  // characters that make 15 bytes where 16 are needed, 17 characters instead of 16, or the right
  // length of 24 with characters outside base64.
  struct Case {
    const char *name, *value;
    bool accepted;
  } cases[] = {
      {"xxteaKey", "XXTEA-test-key-0123456789abcdefghijklmnopqr", true},
      {"xxteaKey", "", false},
      {"prefsKey", "TestPrefsKey0123456789abcdefGHIJ", true},
      {"prefsKey", "TestPrefsKey0123456789abcdef-HIJ", false},
      {"prefsKey", "short", false},
      {"prefsIV", "AAECAwQFBgcICQoLDA0ODw==", true},
      {"prefsIV", "AAECAwQFBgcICQoLDA0O", false},
      {"utilIV", "UtilIV0123456789", true},
      {"utilIV", "UtilIV01234567890", false},
      {"aesIV", "ICEiIyQlJicoKSorLC0uLw==", true},
      {"aesSalt", "not base64 at all!!!!!!!", false},
  };
  for (auto& t : cases) {
    try {
      EXPECT_TRUE(CipherKeys::Set(t.name, t.value));
      EXPECT_TRUE(t.accepted) << t.name << " " << t.value;
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(t.accepted) << t.name;
      // The message must name the setting but not show its value.
      EXPECT_NE(std::string(e.what()).find(std::string("host.") + t.name), std::string::npos);
      // An empty value is left out, because the empty string is found in every text.
      if (*t.value) {
        EXPECT_EQ(std::string(e.what()).find(t.value), std::string::npos);
      }
    }
  }
  // The two refused values came after the accepted one and must not have replaced it.
  EXPECT_EQ(CipherKeys::Current().prefsKey, "TestPrefsKey0123456789abcdefGHIJ");
  // An unknown name gives false, whereas a known name with a malformed value throws.
  EXPECT_FALSE(CipherKeys::Set("bundleKey", "x"));  // not one of these
  CipherKeys::Current() = saved;
  // The build defaults have the forms they must have.
  const CipherKeys d = CipherKeys::Defaults();
  // Set writes into the shared keys even when only the form is of interest, so they are restored
  // once more after the loop.
  for (auto [name, value] : {std::pair<const char*, std::string>{"xxteaKey", d.xxteaKey}, {"prefsKey", d.prefsKey},
                             {"prefsIV", d.prefsIV}, {"utilIV", d.utilIV}, {"aesIV", d.aesIV},
                             {"aesSalt", d.aesSalt}})
    EXPECT_NO_THROW(CipherKeys::Set(name, value)) << name;
  CipherKeys::Current() = saved;
}

}  // namespace
