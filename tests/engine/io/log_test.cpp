/*
 * Checks that log lines reach the registered sinks, that the level filter and sink removal take
 * effect, and that neither a faulty sink nor concurrent writers lose lines. Level and sinks are
 * shared static state, so the fixture restores the level and the tests take out the sinks they
 * add.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/io/log.h"

namespace engine {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderrEnabled(false); }
  void TearDown() override {
    Log::SetLevel(LogLevel::Info);
    Log::SetStderrEnabled(true);
  }
};

TEST_F(LogTest, CaptureAndLevelFilter) {
  ScopedLogCapture cap;
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");
  EXPECT_EQ(cap->Count(), 3u);
  EXPECT_EQ(cap->Count(LogLevel::Warning), 1u);
  EXPECT_TRUE(cap->Contains(LogLevel::Error, "three"));
  EXPECT_FALSE(cap->Contains(LogLevel::Info, "three"));
  cap->Clear();
  // The threshold is inclusive: Warning still passes while Info is dropped.
  Log::SetLevel(LogLevel::Warning);
  Log::Info("dropped");
  Log::Warning("kept");
  EXPECT_EQ(cap->Count(), 1u);
  EXPECT_TRUE(cap->Contains("kept"));
}

TEST_F(LogTest, RemovedSinkSeesNothing) {
  // The test keeps its own shared pointer, so the count can still be read once the sink is
  // removed.
  auto sink = std::make_shared<CaptureSink>();
  int id = Log::AddSink(sink);
  Log::Info("a");
  Log::RemoveSink(id);
  Log::Info("b");
  EXPECT_EQ(sink->Count(), 1u);
}

TEST_F(LogTest, FaultySinksDoNotRecurseOrStopOthers) {
  ScopedLogCapture cap;
  int calls = 0;
  // Logging from inside a sink must not come back into the sinks.
  int nested = Log::AddSink(std::make_shared<CallbackSink>([&](LogLevel, std::string_view m) {
    ++calls;
    Log::Error("inside handler");
  }));
  int thrower = Log::AddSink(std::make_shared<CallbackSink>(
      [](LogLevel, std::string_view) { throw std::runtime_error("handler broke"); }));
  Log::Info("x");
  Log::Info("y");
  // This callback refers to the local counter, so it must be removed before the test returns.
  Log::RemoveSink(nested);
  Log::RemoveSink(thrower);
  // Two outer lines give two calls; the throw during "x" does not keep "y" from being delivered.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cap->Count(), 2u);
  EXPECT_FALSE(cap->Contains("inside handler"));
}

TEST_F(LogTest, ManyThreadsLoseNoLine) {
  ScopedLogCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) Log::Info("line");
    });
  for (auto& t : threads) t.join();
  // Four threads of 250 lines each; joining them first makes the total final.
  EXPECT_EQ(cap->Count(), 1000u);
}

TEST(LogLevelText, Parse) {
  LogLevel l;
  EXPECT_TRUE(Log::ParseLevel("warning", &l));
  EXPECT_EQ(l, LogLevel::Warning);
  EXPECT_FALSE(Log::ParseLevel("loud", &l));
}

}  // namespace
}  // namespace engine
