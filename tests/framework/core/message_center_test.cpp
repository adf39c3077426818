/*
 * Checks the process-wide message queue: Post adds named messages from any thread, and DealMessage
 * delivers them on the thread that calls it. A message goes to the handler bound to its name or,
 * failing that, to the script hook, which gets a file, a function name built around the message
 * name, and the arguments. The fixture installs a hook that records these calls and can post or
 * throw in the middle of a drain.
 */
#include "framework/core/message_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using framework::MessageCenter;
using framework::MessageFunc;
using framework::ValueList;

namespace {

// Records every script call the drain makes; the queue is process-wide, so each test drains it.
struct Recorder : ::testing::Test {
  std::vector<std::string> calls;
  std::vector<ValueList> args;
  void SetUp() override {
    // The hook is removed before draining, so leftovers from earlier tests are not recorded here.
    MessageCenter::SetScriptCall(nullptr);
    MessageCenter::DealMessage();
    MessageCenter::SetScriptCall(
        [this](const std::string& file, const std::string& func, const ValueList& a) {
          // Recorded before the post and the throw below, so a call that fails still shows up in
          // the list.
          calls.push_back(file + ":" + func);
          args.push_back(a);
          if (func == "OnEchoSocketReceieveMessage") MessageCenter::Post("Echoed", ValueList{1});
          if (func == "OnBoomSocketReceieveMessage") throw std::runtime_error("boom");
        });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture is destroyed.
    MessageCenter::SetScriptCall(nullptr);
    MessageCenter::DealMessage();
  }
};

TEST_F(Recorder, PostsFromAnotherThreadArriveInOrderInOneDrain) {
  std::thread t([] {
    for (int i = 0; i < 3; ++i) MessageCenter::Post("M" + std::to_string(i), ValueList{i});
  });
  // Joining first guarantees that all three messages are queued, so a single drain must deliver
  // them.
  t.join();
  MessageCenter::DealMessage();
  ASSERT_EQ(calls, (std::vector<std::string>{"CsLinkLua/Message:OnM0SocketReceieveMessage",
                                             "CsLinkLua/Message:OnM1SocketReceieveMessage",
                                             "CsLinkLua/Message:OnM2SocketReceieveMessage"}));
  // Posted as int, read back as int64_t.
  EXPECT_EQ(*args[2][0].get_if<int64_t>(), 2);
  EXPECT_EQ(MessageCenter::Count(), 0u);
}

// The hook posts Echoed while Echo is being delivered. The drain has to allow that and go on until
// the queue is empty, not stop at the count it started with.
TEST_F(Recorder, PostDuringDrainIsDeliveredInSamePass) {
  MessageCenter::Post("Echo", ValueList{});
  MessageCenter::DealMessage();
  EXPECT_EQ(calls, (std::vector<std::string>{"CsLinkLua/Message:OnEchoSocketReceieveMessage",
                                             "CsLinkLua/Message:OnEchoedSocketReceieveMessage"}));
}

TEST_F(Recorder, CallRunsHandlerAndReachesNoScript) {
  std::vector<int64_t> seen;
  auto h = std::make_shared<MessageFunc>([&](const ValueList& a) {
    seen.push_back(*a.at(0).get_if<int64_t>());
  });
  MessageCenter::Call(h, ValueList{7});
  MessageCenter::DealMessage();
  // The handler has run exactly once by the end of the drain.
  EXPECT_EQ(seen, std::vector<int64_t>{7});
  EXPECT_TRUE(calls.empty());
}

TEST_F(Recorder, BoundHandlerOnlyForMessagesWithArguments) {
  int hits = 0;
  MessageCenter::Register("Bound", std::make_shared<MessageFunc>([&](const ValueList&) { ++hits; }));
  MessageCenter::Post("Bound", ValueList{1});
  MessageCenter::Post("Bound");  // no list: goes to the script by name
  MessageCenter::DealMessage();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"CsLinkLua/Message:OnBoundSocketReceieveMessage"});
  EXPECT_TRUE(args[0].empty());
}

TEST_F(Recorder, ErrorLeavesDrainAndKeepsLaterItems) {
  MessageCenter::Post("Boom", ValueList{});
  MessageCenter::Post("After", ValueList{});
  EXPECT_THROW(MessageCenter::DealMessage(), std::runtime_error);
  // Boom has already left the queue when its call throws, so only After remains and the next drain
  // does not run into the same error again.
  EXPECT_EQ(MessageCenter::Count(), 1u);
  MessageCenter::DealMessage();
  EXPECT_EQ(calls.back(), "CsLinkLua/Message:OnAfterSocketReceieveMessage");
}

TEST_F(Recorder, ConcurrentPostersLoseNothingWhileMainDrains) {
  constexpr int kThreads = 4, kEach = 2000;
  std::atomic<int> done{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) MessageCenter::Post("P", ValueList{t, i});
      // Counted only after the thread's last post, so the main loop cannot stop draining before
      // every post has been made.
      ++done;
    });
  while (done < kThreads) MessageCenter::DealMessage();
  for (auto& t : ts) t.join();
  // Needed because the last posts may land after the loop's final drain but before it sees the
  // counter reach 4.
  MessageCenter::DealMessage();
  ASSERT_EQ(args.size(), size_t{kThreads * kEach});
  std::vector<int64_t> next(kThreads, 0);  // per-poster order is kept
  for (const auto& a : args) {
    int64_t t = *a[0].get_if<int64_t>(), i = *a[1].get_if<int64_t>();
    // Threads may interleave freely, but for each thread t the numbers must come as 0, 1, 2 and so
    // on, without gap or repeat.
    ASSERT_EQ(i, next[t]++);
  }
}

}  // namespace
