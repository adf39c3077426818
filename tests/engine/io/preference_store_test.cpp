/*
 * Checks a typed key-value store backed by one JSON file: values live in memory until Save, and a
 * new store on the same path shows what really reached the disk. A file that cannot be used is
 * renamed during construction, after which the store starts empty and can be saved again.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/io/file_system.h"
#include "engine/io/log.h"
#include "engine/io/preference_store.h"
#include "tests/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderrEnabled(false); }
  void TearDown() override { Log::SetStderrEnabled(true); }
  fs::path file() const { return dir.path() / "prefs.json"; }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before a
  // store opens the file. Binary mode keeps them unchanged.
  void WriteRaw(const std::string& s) { std::ofstream(file(), std::ios::binary) << s; }
  fhtest::TempDir dir;
};

TEST_F(PreferenceStoreTest, TypedValuesSurviveSaveAndReopen) {
  {
    PreferenceStore p(file());
    p.SetInt("count", -7);
    p.SetFloat("volume", 0.25f);
    p.SetString("name", "玩家一");
    p.SetString("empty", "");
    ASSERT_TRUE(p.Save());
  }
  PreferenceStore p(file());
  EXPECT_EQ(p.GetInt("count"), -7);
  EXPECT_FLOAT_EQ(p.GetFloat("volume"), 0.25f);
  EXPECT_EQ(p.GetString("name"), "玩家一");
  // GetString could not tell an empty value from a missing key, so HasKey is asked.
  EXPECT_TRUE(p.HasKey("empty"));
  // A key read as another type gives the default.
  EXPECT_EQ(p.GetInt("name", 3), 3);
  EXPECT_EQ(p.GetString("count", "d"), "d");
  EXPECT_EQ(p.GetInt("missing", 9), 9);
  // A float that happens to be whole stays a float.
  p.SetFloat("whole", 2.0f);
  p.Save();
  PreferenceStore q(file());
  EXPECT_FLOAT_EQ(q.GetFloat("whole"), 2.0f);
  // The number type survives the file: 2.0 is not readable as an int, and the default comes back.
  EXPECT_EQ(q.GetInt("whole", -1), -1);
}

TEST_F(PreferenceStoreTest, UnsavedChangesAreNotOnDisk) {
  PreferenceStore p(file());
  p.SetString("k", "v");
  EXPECT_FALSE(fs::exists(file()));
  PreferenceStore other(file());
  EXPECT_FALSE(other.HasKey("k"));
}

TEST_F(PreferenceStoreTest, DeleteKeyAndDeleteAllPersist) {
  PreferenceStore p(file());
  p.SetString("a", "1");
  p.SetString("b", "2");
  p.Save();
  p.DeleteKey("a");
  p.Save();
  // A fresh store reads the disk, so this proves the deletion was saved and not just made in
  // memory.
  EXPECT_FALSE(PreferenceStore(file()).HasKey("a"));
  EXPECT_TRUE(PreferenceStore(file()).HasKey("b"));
  p.DeleteAll();
  p.Save();
  EXPECT_FALSE(PreferenceStore(file()).HasKey("b"));
}

TEST_F(PreferenceStoreTest, BadFilesAreMovedAsideWithOneLine) {
  const char* bad[] = {
      "{\"a\": \"1\", \"b\": ",   // cut short
      "\x01\x02 garbage",          // not JSON
      "[1, 2, 3]",                 // not an object
      "{\"a\": {\"nested\": 1}}",  // a value of no known type
  };
  for (const char* content : bad) {
    SCOPED_TRACE(content);
    // Frees the name used by the previous round. The += operator appends text without a separator,
    // giving prefs.json.corrupt.
    fs::remove(fs::path(file()) += ".corrupt");
    WriteRaw(content);
    ScopedLogCapture cap;
    PreferenceStore p(file());
    EXPECT_EQ(cap->Count(), 1u);
    // Nothing is salvaged: the first sample holds a complete "a" before the cut, yet the key is
    // absent.
    EXPECT_FALSE(p.HasKey("a"));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(ReadWholeFile(fs::path(file()) += ".corrupt"), content);
    // The store works normally afterwards.
    p.SetInt("a", 1);
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(PreferenceStore(file()).GetInt("a"), 1);
  }
  // A second bad file does not replace the first bad copy.
  WriteRaw("{");
  // The last round's .corrupt copy is still there, so this one takes the next name, .corrupt.1.
  PreferenceStore again(file());
  EXPECT_EQ(ReadWholeFile(fs::path(file()) += ".corrupt.1"), "{");
  EXPECT_TRUE(fs::exists(fs::path(file()) += ".corrupt"));
}

}  // namespace
}  // namespace engine
