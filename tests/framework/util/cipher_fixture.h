/*
 * Gives cipher tests fixed keys and an empty preference store, so that enciphered output can be
 * compared byte for byte. The keys and the store used by CryptoPrefs are shared state: SetUp
 * replaces them and TearDown puts them back. Put and Get work on raw file bytes, past the ciphers.
 */
#pragma once
// Test keys of the cipher vectors (never product settings), a private preference store and a
// unique temporary folder per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/io/preference_store.h"
#include "framework/util/cipher_keys.h"
#include "framework/util/crypto_prefs.h"
#include "tests/temp_dir.h"

namespace framework::testing {

struct CipherFixture : ::testing::Test {
  std::filesystem::path dir;
  std::string d;  // with a trailing "/"
  engine::PreferenceStore store;

  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_cipher");
    d = dir.string() + "/";
    // Copied before the assignments below, which write through a reference into the shared keys.
    saved_ = CipherKeys::Current();
    CipherKeys& k = CipherKeys::Current();
    k.xxteaKey = "XXTEA-test-key-0123456789abcdefghijklmnopqr";
    k.prefsKey = "TestPrefsKey0123456789abcdefGHIJ";
    k.prefsIV = "AAECAwQFBgcICQoLDA0ODw==";
    k.utilIV = "UtilIV0123456789";
    k.aesIV = "ICEiIyQlJicoKSorLC0uLw==";
    k.aesSalt = "EBESExQVFhcYGRobHB0eHw==";
    store.Open(dir / "prefs.json");
    CryptoPrefs::UseStore(&store);
  }
  void TearDown() override {
    // The store is a member of the fixture and dies with it, so CryptoPrefs must let go of it
    // first.
    CryptoPrefs::UseStore(nullptr);
    CipherKeys::Current() = saved_;
    std::filesystem::remove_all(dir);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  CipherKeys saved_;
};

}  // namespace framework::testing
