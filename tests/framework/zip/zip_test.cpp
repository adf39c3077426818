// Zip archives: builders, extraction on the calling thread and in the background, and archives
// that come from outside (escaping names, damage, bombs).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "framework/helpers/ctask.h"
#include "framework/zip/zip_helper.h"
#include "framework/zip/zip_lua.h"
#include "tests/temp_dir.h"

using namespace framework;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, as a path for checking files and as a string ending in a slash
// for building the helper's arguments.
struct ZipTest : ::testing::Test {
  fs::path dir;
  std::string d;
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_zip");
    d = dir.string() + "/";
  }
  void TearDown() override {
    // A background job may still be writing into the folder, so it has to finish before the folder
    // is removed.
    CTask::WaitIdle();
    fs::remove_all(dir);
  }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  // A file that is missing reads as an empty string, so a comparison with expected text fails
  // without a separate check.
  std::string Get(const std::string& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Entry names of an archive with their compression methods.
  std::map<std::string, int> Entries(const std::string& rel, const char* password = nullptr) {
    int err = 0;
    zip_t* z = zip_open((dir / rel).c_str(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr) << rel;
    std::map<std::string, int> out;
    // The failure is already recorded above; the empty map lets the caller go on without using a
    // null archive.
    if (!z) return out;
    if (password) zip_set_default_password(z, password);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, i, 0, &st);
      // The map is keyed by name, so two entries with the same name would show up as one.
      out[st.name] = st.comp_method;
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return out;
  }
  // An archive written entry by entry, names exactly as given.
  void Crafted(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    zip_t* z = zip_open((dir / rel).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      // libzip frees what it is given, except an empty buffer, which it never takes.
      char* copy = data.empty() ? nullptr : static_cast<char*>(malloc(data.size()));
      if (copy) memcpy(copy, data.data(), data.size());
      zip_source_t* s = zip_source_buffer(z, copy, data.size(), copy ? 1 : 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW), 0) << name;
    }
    // libzip reads the sources only when the archive is closed, which is why each entry's data was
    // copied to memory that outlives the loop pass.
    ASSERT_EQ(zip_close(z), 0);
  }
  // Lists regular files only, relative to root and with forward slashes, sorted because the
  // iteration order is unspecified. The iterator throws if root does not exist, so callers check
  // for the folder first unless extraction must have made it.
  std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ZipTest, BuildersNameLevelAndFilter) {
  Put("src/a.lua", "print(1)");
  Put("src/sub/b.txt", std::string(4000, 'b'));
  Put("src/sub/c.lua", "return 2");
  fs::create_directories(dir / "src/empty");

  // ZipDir flattens the tree: src/sub/b.txt becomes b.txt. It adds ".zip" to a target that lacks
  // it, and the next call shows that it does not add it twice.
  ZipHelper::ZipDir(d + "src", d + "flat");  // level 0 when omitted: stored
  EXPECT_EQ(Entries("flat.zip"), (std::map<std::string, int>{{"a.lua", ZIP_CM_STORE}, {"b.txt", ZIP_CM_STORE},
                                                            {"c.lua", ZIP_CM_STORE}}));
  ZipHelper::ZipDir(d + "src", d + "deflated.zip", 9);
  // 4000 equal bytes shrink well, so level 9 really ends in a deflated entry.
  EXPECT_EQ(Entries("deflated.zip")["b.txt"], ZIP_CM_DEFLATE);
  EXPECT_FALSE(fs::exists(dir / "deflated.zip.zip"));

  // This form keeps the relative paths. The extension filter applies to files only, so the empty
  // folder still gets an entry.
  ZipHelper::ZipFile(d + "lua.zip", d + "src", std::optional<std::string>("lua"));
  auto lua = Entries("lua.zip");
  EXPECT_TRUE(lua.count("a.lua") && lua.count("sub/c.lua") && lua.count("empty/"));
  EXPECT_FALSE(lua.count("sub/b.txt"));

  ZipHelper z;
  z.ZipFile(d + "src/a.lua", "", 3);  // target beside the source
  EXPECT_EQ(Entries("src/a.zip").size(), 1u);
  // No ".zip" is added here, and the entry is deflated although no level was given.
  z.ZipFile(d + "src/a.lua", d + "one");  // the two-argument form keeps the target as given
  EXPECT_EQ(Entries("one"), (std::map<std::string, int>{{"a.lua", ZIP_CM_DEFLATE}}));

  // Entry names are what follows "src/" in each file's path, and the missing folder "out" is made
  // on the way. A marker that does not occur in the path is an error, tested last in the table
  // below.
  ZipHelper::ZipDirTree(d + "src", d + "out/tree", "src/");
  auto tree = Entries("out/tree.zip");
  EXPECT_TRUE(tree.count("a.lua") && tree.count("sub/b.txt"));

  // The messages are matched as substrings. The same missing source gives a different text in the
  // two forms of ZipFile, with and without a level.
  struct Err {
    std::function<void()> call;
    std::string message;
  } errors[] = {
      {[&] { ZipHelper::ZipDir(d + "none", d + "x"); }, "目录:" + d + "none没有找到!"},
      {[&] { z.ZipFile(d + "none.txt", d + "x", 5); }, "文件：" + d + "none.txt没有找到！"},
      {[&] { z.ZipFile(d + "none.txt", d + "x"); }, "指定要压缩的文件: " + d + "none.txt 不存在!"},
      {[&] { ZipHelper::UnZip("", d + "x"); }, "压缩文件不能为空！"},
      {[&] { ZipHelper::UnZip(d + "none.zip", d + "x"); }, "压缩文件不存在！"},
      {[&] { ZipHelper::ZipDirTree(d + "src", d + "t2", "nowhere/"); }, "does not contain nowhere/"},
  };
  for (auto& e : errors) {
    try {
      e.call();
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << e.message;
    } catch (const std::exception& x) {
      EXPECT_NE(std::string(x.what()).find(e.message), std::string::npos) << x.what();
    }
  }
}

TEST_F(ZipTest, ManyPathsWithPasswordAndFailures) {
  engine::ScopedLogCapture log;
  Put("one.txt", "1");
  Put("dir/two.txt", "2");
  Put("dir/deep/three.txt", "3");
  ZipHelper z;
  // A folder is added under its own name, so its files are stored as "dir/..." and not flattened
  // as ZipDir does it.
  EXPECT_TRUE(z.ZipManyFilesOrDictorys({d + "one.txt", d + "dir"}, d + "many.zip", "pw"));
  auto entries = Entries("many.zip");
  EXPECT_TRUE(entries.count("one.txt") && entries.count("dir/") && entries.count("dir/two.txt") &&
              entries.count("dir/deep/") && entries.count("dir/deep/three.txt"));
  int err = 0;
  zip_t* r = zip_open((dir / "many.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(r, nullptr);
  zip_stat_t st;
  zip_stat(r, "one.txt", 0, &st);
  // The password selects the traditional zip encryption, which the listing reveals without the
  // password.
  EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
  EXPECT_EQ(zip_fopen(r, "one.txt", 0), nullptr);  // no password, no data
  zip_file_t* f = zip_fopen_encrypted(r, "one.txt", 0, "pw");
  ASSERT_NE(f, nullptr);
  char c = 0;
  EXPECT_EQ(zip_fread(f, &c, 1), 1);
  EXPECT_EQ(c, '1');
  zip_fclose(f);
  zip_discard(r);
  EXPECT_THROW(z.ZipManyFilesOrDictorys({d + "missing.txt"}, d + "m2.zip"), std::runtime_error);
}

TEST_F(ZipTest, ExtractionSkipsEscapingEntriesAndRefusesDamage) {
  engine::ScopedLogCapture log;
  // The first four names lead out of the target: a parent step, an absolute path, a drive letter,
  // and a climb hidden in the middle, where "a/../../up.txt" comes down to "../up.txt". The last
  // two are ordinary and must still be extracted.
  Crafted("evil.zip", {{"../evil.txt", "x"}, {"/abs.txt", "x"}, {"C:/drive.txt", "x"}, {"a/../../up.txt", "x"},
                       {"ok/a.txt", "fine"}, {"ok/sub/", ""}});
  ZipHelper::UnZip(d + "evil.zip", d + "out");
  EXPECT_EQ(FilesUnder(dir / "out"), std::vector<std::string>{"ok/a.txt"});
  EXPECT_EQ(Get("out/ok/a.txt"), "fine");
  EXPECT_TRUE(fs::is_directory(dir / "out/ok/sub"));
  // Where "../evil.txt" and "../up.txt" would have landed, one level above the target folder.
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "up.txt"));
  size_t skipped = 0;
  // One log line is expected for each of the four refused names.
  for (auto& rec : log->records()) skipped += rec.message.find("; skipped") != std::string::npos;
  EXPECT_EQ(skipped, 4u);
  // These progress notes are logged at Error level; the 4 is the length of "fine".
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "文件名：ok/a.txt | 长度：4"));
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "用时："));

  // An empty destination: a folder beside the archive, named by it.
  ZipHelper::UnZip(d + "evil.zip", "");
  EXPECT_EQ(Get("evil/ok/a.txt"), "fine");

  // Cut short: a clear error and nothing written under a real or temporary name.
  Put("big/data.bin", std::string(200000, 'q') + std::string(100000, 'r'));
  // Level 0 stores the data as it is, so the archive is larger than 300000 bytes and most of its
  // bytes are file content.
  ZipHelper::ZipDir(d + "big", d + "big.zip", 0);
  const std::string whole = Get("big.zip");
  // A zip keeps its directory at the end, so each cut damages it: one loses half the file, one
  // only the last 10 bytes, and one leaves just 30 bytes.
  for (size_t keep : {whole.size() / 2, whole.size() - 10, size_t{30}}) {
    Put("cut.zip", whole.substr(0, keep));
    // Clears what the previous cut may have left, so the check below speaks for this pass alone.
    fs::remove_all(dir / "cut");
    try {
      ZipHelper::UnZip(d + "cut.zip", d + "cut");
      ADD_FAILURE() << keep;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("压缩文件无法读取: " + d + "cut.zip"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(!fs::exists(dir / "cut") || FilesUnder(dir / "cut").empty());
  }
  // Damaged data with an intact directory: the entry fails its check, no file is left.
  std::string damaged = whole;
  // Byte 100 lies past the 30-byte local header and the 8-character name, so it belongs to the
  // stored data. The directory at the end stays readable and only the entry's checksum reveals the
  // change.
  damaged[100] ^= 0x55;
  Put("damaged.zip", damaged);
  EXPECT_THROW(ZipHelper::UnZip(d + "damaged.zip", d + "dmg"), std::runtime_error);
  // The folder itself is expected to exist, since listing a missing one would throw.
  EXPECT_TRUE(FilesUnder(dir / "dmg").empty());
}

TEST_F(ZipTest, ExtractionLimitsStopBombsBeforeWriting) {
  engine::ScopedLogCapture log;
  // 3 MiB of zeros deflate at a ratio near 1000 to 1, and the small second entry is there for the
  // entry count.
  Crafted("bomb.zip", {{"zeros.bin", std::string(3 << 20, '\0')}, {"x.txt", "x"}});
  // The limits are shared by the whole process, so the old ones are copied here and put back at
  // the end.
  const ZipLimits saved = ZipLimits::Current();
  // Each case tightens one bound and leaves the others wide: a ratio of 100, a total of 1 MiB
  // against the 3 MiB needed, and one entry where the archive has two.
  struct Case {
    ZipLimits limits;
    const char* message;
  } cases[] = {
      {{100000, 4ull << 30, 100, 1 << 20}, "expands too far"},
      {{100000, 1 << 20, 100000, 1 << 20}, "exceed the size limit"},
      {{1, 4ull << 30, 100000, 1 << 20}, "too many entries"},
  };
  for (auto& t : cases) {
    ZipLimits::Current() = t.limits;
    try {
      ZipHelper::UnZip(d + "bomb.zip", d + "bomb");
      ADD_FAILURE() << t.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(!fs::exists(dir / "bomb") || FilesUnder(dir / "bomb").empty());
  }
  // Within the bounds the same archive extracts (deflate alone never passes about 1030 to 1).
  ZipLimits::Current() = {100000, 4ull << 30, 2000, 1 << 20};
  ZipHelper::UnZip(d + "bomb.zip", d + "bomb");
  ZipLimits::Current() = saved;
  EXPECT_EQ(fs::file_size(dir / "bomb/zeros.bin"), 3u << 20);
}

// Drives the helper from Lua, with the test folder as global D, and steps frames by hand.
struct BackgroundUnzip : ZipTest {
  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
  void SetUp() override {
    // The base part has to run first, because D is set from the folder it creates.
    ZipTest::SetUp();
    engine::lua::Registry r(&vm);
    r.Module("Engine", [](engine::lua::Registry& m) {
      engine::core_lua::RegisterObjectLua(m);
      engine::core_lua::RegisterComponentLua(m);
      engine::core_lua::RegisterBehaviourLua(m);
      engine::core_lua::RegisterSceneObjectLua(m);
    });
    r.Module("", [](engine::lua::Registry& m) { RegisterZipHelperLua(m); });
    vm.SetGlobal("D", engine::lua::Value(d));
  }
  // Steps one frame once the job has finished, so each frame sees what the queue holds.
  void Frame(int n) {
    CTask::WaitIdle();
    // The Lua callbacks use this global as an index to count calls per frame, so it is set before
    // the step that runs them.
    vm.SetGlobal("frame", engine::lua::Value(n));
    rt.Step();
  }
};

TEST_F(BackgroundUnzip, ProgressOneToFiveAtMostFivePerFrameThenTheObjectEnds) {
  Put("p/a/1.txt", "1");
  Put("p/a/2.txt", "2");
  Put("p/a/3.txt", "3");
  Put("p/b/4.txt", "4");
  Put("p/b/5.txt", "5");
  vm.DoString(R"(
    ZipHelper.ZipDir(D .. 'p/a', D .. 'a')
    ZipHelper.ZipDir(D .. 'p/b', D .. 'b', 9)
    seen, perFrame = {}, {}
    z = ZipHelper.Create()
    z:AddUnzip(D .. 'a.zip', D .. 'out', 3)
    z:AddUnzip(D .. 'b.zip', D .. 'out', 2)
    z:DoUnzip(function(cur, total)
      seen[#seen + 1] = '(' .. cur .. ',' .. total .. ')'
      perFrame[frame] = (perFrame[frame] or 0) + 1
    end)
  )");
  // The job lives on a scene object with this name, so looking it up shows whether the job has
  // ended.
  ASSERT_NE(engine::SceneObject::Find("ZipObject"), nullptr);
  for (int f = 1; f <= 3; ++f) Frame(f);
  // The total 5 is the sum of the declared counts 3 and 2, and the first number runs on from one
  // archive into the next.
  EXPECT_EQ(*vm.DoString("return table.concat(seen, ' ')").at(0).get_if<std::string>(),
            "(1,5) (2,5) (3,5) (4,5) (5,5)");
  EXPECT_EQ(engine::SceneObject::Find("ZipObject"), nullptr);
  EXPECT_EQ(FilesUnder(dir / "out"), (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}));
}

TEST_F(BackgroundUnzip, BatchesOfFiveAndTotalsThatDoNotMatch) {
  for (int i = 0; i < 12; ++i) Put("many/" + std::to_string(i) + ".txt", std::to_string(i));
  ZipHelper::ZipDir(d + "many", d + "many");
  // Twelve files arrive in batches of at most five: 5, 5, 2. The object ends once the count
  // reaches the declared total: 12 is met in frame three, 20 is never reached so the object stays,
  // and 0 is passed at the first call, leaving the other events undelivered.
  struct Case {
    int declared;
    std::string perFrame;  // calls per frame over four frames
    bool ends;
  } cases[] = {{12, "5,5,2,0", true}, {20, "5,5,2,0", false}, {0, "1,0,0,0", true}};
  for (auto& t : cases) {
    vm.DoString("perFrame = {0, 0, 0, 0}; z = ZipHelper.Create(); z:AddUnzip(D .. 'many.zip', D .. 'o', " +
                std::to_string(t.declared) + "); z:DoUnzip(function() perFrame[frame] = perFrame[frame] + 1 end)");
    for (int f = 1; f <= 4; ++f) Frame(f);
    EXPECT_EQ(*vm.DoString("return table.concat(perFrame, ',')").at(0).get_if<std::string>(), t.perFrame);
    EXPECT_EQ(engine::SceneObject::Find("ZipObject") == nullptr, t.ends) << t.declared;
    // In the cases that ended by themselves the object is already gone, so an error from this call
    // is tolerated.
    vm.DoString("pcall(function() z:OnDispose() end)");
    rt.Step();
    // Events left behind by an early end belong to whichever component runs next: drop them.
    std::lock_guard lock(ZipHelper::mZiplock);
    ZipHelper::zipEvents.clear();
  }
}

TEST_F(BackgroundUnzip, AnUnreadableArchiveEndsTheJobSilently) {
  Put("junk.zip", "not an archive");
  Put("p/1.txt", "1");
  ZipHelper::ZipDir(d + "p", d + "good");
  vm.DoString("n = 0; z = ZipHelper.Create(); z:AddUnzip(D .. 'junk.zip', D .. 'o', 1);"
              "z:AddUnzip(D .. 'good.zip', D .. 'o', 1); z:DoUnzip(function() n = n + 1 end)");
  Frame(1);
  Frame(2);
  EXPECT_EQ(*vm.DoString("return tostring(n)").at(0).get_if<std::string>(), "0");
  // The archive that cannot be read comes first and ends the whole job: the good one after it is
  // not extracted, the callback does not run, and the object stays until it is disposed of below.
  EXPECT_FALSE(fs::exists(dir / "o/1.txt"));
  EXPECT_NE(engine::SceneObject::Find("ZipObject"), nullptr);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "background extraction ended"));
  vm.DoString("z:OnDispose()");
}

}  // namespace
