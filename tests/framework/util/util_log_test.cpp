/*
 * Checks the logging side of Util: the on/off switch, the named log file with its start line, the
 * level words and the link to the engine's log. LogFixture points the data path into a temporary
 * folder and installs a writer that records a message and hands it to Util::DispatchEngineLog, the
 * route by which it reaches the file once Util::WriteLogByName has opened one. The switch, the
 * writer and the platform facts are process-wide, so TearDown puts them back for the next test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "framework/core/config.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"
#include "tests/temp_dir.h"

using namespace framework;
namespace fs = std::filesystem;
using Util::LogType;

namespace {

// An engine log stand-in: records what is written and delivers it to the log event.
struct LogFixture : ::testing::Test {
  fs::path base, root;
  std::vector<std::pair<LogType, std::string>> engine;
  void SetUp() override {
    base = fhtest::MakeUniqueTempDir("fh_log");
    root = base / "root";
    // The facts come first: Util::DataPath lies below the root given here, so the folder made next
    // ends up inside the temporary one.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", root.string(), "/c"));
    fs::create_directories(Util::DataPath());
    Util::SetLogWriter([this](LogType t, const std::string& m) {
      engine.emplace_back(t, m);
      Util::DispatchEngineLog(m, "stack trace", t);
    });
  }
  void TearDown() override {
    Util::SetLogWriter(nullptr);
    // Several tests leave the switch off, and nothing in SetUp turns it on again.
    AppInfoCfg::OpenLog = true;
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", "./run", "./content"));
    fs::remove_all(base);
  }
};

TEST_F(LogFixture, SwitchGatesTheThreeCalls) {
  Util::Log("a");
  Util::LogWarning("b");
  Util::LogError("c");
  AppInfoCfg::OpenLog = false;
  Util::Log("x");
  Util::LogWarning("y");
  Util::LogError("z");
  ASSERT_EQ(engine.size(), 3u);
  EXPECT_EQ(engine[0], std::make_pair(LogType::Log, std::string("a")));
  EXPECT_EQ(engine[1], std::make_pair(LogType::Warning, std::string("b")));
  EXPECT_EQ(engine[2], std::make_pair(LogType::Error, std::string("c")));
}

TEST_F(LogFixture, LogFileStartsAndCopiesEachMessageOnce) {
  Util::Log("before");  // not copied: no file yet
  Util::WriteLogByName("abc");
  std::string path = Util::DataPath() + "abc_outLog.txt";
  EXPECT_EQ(Util::LogPath(), path);
  std::string start = Util::ReadFile(path);
  EXPECT_TRUE(std::regex_match(start, std::regex(R"(-?\d{1,4}\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\r\n)")))
      << start;

  Util::WriteEngineLog(LogType::Warning, "w1");
  Util::WriteLogByName("abc");  // truncates; still one registration
  Util::WriteEngineLog(LogType::Warning, "w2");
  Util::LogError("e");
  // The switch gates Util::LogError but not Util::WriteEngineLog, so "hidden" is dropped while
  // "direct" still reaches the file.
  AppInfoCfg::OpenLog = false;
  Util::LogError("hidden");
  Util::WriteEngineLog(LogType::Exception, "direct");
  std::string text = Util::ReadFile(path);
  // Skips the start line, whose time varies; the 2 steps over its "\r\n".
  std::string body = text.substr(text.find("\r\n") + 2);
  EXPECT_EQ(body, "[Warning]w2\r\n[Error]e\r\n[Exception]direct\r\n");

  Util::WriteLogByName("next");  // moves the copying; the old file stays as it was
  Util::WriteEngineLog(LogType::Assert, "n");
  EXPECT_EQ(Util::ReadFile(path), text);
  std::string next = Util::ReadFile(Util::DataPath() + "next_outLog.txt");
  EXPECT_EQ(next.substr(next.find("\r\n") + 2), "[Assert]n\r\n");
}

TEST_F(LogFixture, MissingDataFolderRaisesAndKeepsOldFile) {
  Util::WriteLogByName("keep");
  // The data folder goes with the root, so the next file cannot be opened, and the path must still
  // name the earlier one.
  fs::remove_all(root);
  EXPECT_THROW(Util::WriteLogByName("gone"), std::runtime_error);
  EXPECT_EQ(Util::LogPath(), Util::DataPath() + "keep_outLog.txt");
}

TEST(LogStartLine, NumberTruncatesTowardZero) {
  struct Case {
    // The expected numbers fit tick / 10 % 10000 with C++ rounding: 123456 gives 12345, then 2345;
    // 100000 gives 10000, then 0; INT32_MIN gives -214748364, then -8364.
    int32_t tick;
    int n;
  } cases[] = {{0, 0}, {9, 0}, {123456, 2345}, {99999, 9999}, {100000, 0}, {-123456, -2345},
               {INT32_MIN, -8364}, {INT32_MAX, 8364}};
  for (const auto& c : cases) EXPECT_EQ(Util::StartLineNumber(c.tick), c.n) << c.tick;
}

TEST(LogWords, FiveLevels) {
  EXPECT_STREQ(Util::LogTypeWord(LogType::Error), "Error");
  EXPECT_STREQ(Util::LogTypeWord(LogType::Assert), "Assert");
  EXPECT_STREQ(Util::LogTypeWord(LogType::Warning), "Warning");
  EXPECT_STREQ(Util::LogTypeWord(LogType::Log), "Log");
  EXPECT_STREQ(Util::LogTypeWord(LogType::Exception), "Exception");
}

}  // namespace

#include "engine/io/log.h"

namespace {

TEST_F(LogFixture, EngineLogLinesReachTheFile) {
  // Without the fixture's writer, messages go through the engine's log, where the attached
  // listener picks them up.
  Util::SetLogWriter(nullptr);
  engine::Log::SetStderrEnabled(false);
  engine::ScopedLogCapture capture;
  int id = Util::AttachToEngineLog();
  Util::WriteLogByName("eng");
  engine::Log::Warning("from engine");
  Util::LogError("from util");
  AppInfoCfg::OpenLog = false;
  Util::LogError("gated");
  Util::DetachFromEngineLog(id);
  engine::Log::Info("after detach");
  engine::Log::SetStderrEnabled(true);
  std::string text = Util::ReadFile(Util::DataPath() + "eng_outLog.txt");
  EXPECT_EQ(text.substr(text.find("\r\n") + 2), "[Warning]from engine\r\n[Error]from util\r\n");
  EXPECT_TRUE(capture->Contains(engine::LogLevel::Error, "from util"));
  EXPECT_FALSE(capture->Contains("gated"));
}

}  // namespace
