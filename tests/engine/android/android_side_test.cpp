/*
 * Drives AndroidSide through typed calls and checks how it answers, refuses and queues. A call
 * names a method, carries JValue arguments and states the result type it expects; a refusal
 * arrives as an AndroidException. Messages go the other way: they are posted directly or set off
 * by a configured call, and wait until DeliverMessages hands them to a callback. Each test builds
 * its own AndroidSide, so clipboard, settings and counters start afresh.
 */
#include "engine/android/android_side.h"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace engine::android {
namespace {

// Looks the activity up on each call, so it throws before calling anything once the activity has
// been cleared.
JValue CallActivity(AndroidSide& side, std::string_view method, std::vector<JValue> args, JType r) {
  return side.Call(side.CurrentActivity(), method, args, r);
}

TEST(AndroidSide, ChecksSignatures) {
  AndroidSide side;
  struct Case {
    const char* method;
    std::vector<JValue> args;
    JType result;
    bool ok;
  };
  // The integer width matters: int32_t and int64_t pick different JValue alternatives, and the
  // signature check tells them apart.
  const Case cases[] = {
      {"initSDK", {}, JType::Void, true},
      {"SharkPhone", {int32_t{3}}, JType::Void, true},
      {"SharkPhone", {int64_t{3}}, JType::Void, false},  // long where the method takes int
      {"SharkPhone", {}, JType::Void, false},            // wrong count
      {"GetTextFromClipboard", {}, JType::Int, false},   // wrong result type
      {"noSuchThing", {}, JType::Void, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    if (c.ok) {
      EXPECT_NO_THROW(CallActivity(side, c.method, c.args, c.result));
    } else {
      // Caught by hand rather than with EXPECT_THROW, because the text of the exception is checked
      // too.
      try {
        CallActivity(side, c.method, c.args, c.result);
        ADD_FAILURE() << "expected NoSuchMethodError";
      } catch (const AndroidException& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchMethodError"), std::string::npos);
      }
    }
  }
  // Refused calls are recorded as well: six cases give six entries, though four of them throw.
  EXPECT_EQ(side.Calls().size(), std::size(cases));
}

TEST(AndroidSide, ClipboardAndMissingActivity) {
  AndroidSide side;
  CallActivity(side, "CopyTextToClipboard", {Str("copied")}, JType::Void);
  auto v = CallActivity(side, "GetTextFromClipboard", {}, JType::String);
  EXPECT_EQ(std::get<std::optional<std::string>>(v).value(), "copied");
  side.ClearActivity();
  EXPECT_THROW(side.CurrentActivity(), AndroidException);
  // The static call below passes an empty JObjectRef because CurrentActivity() would itself throw
  // here.
  side.SetAvailable(false);
  EXPECT_THROW(side.CallStatic("com.zentrask.extension.sdk.SDKTools", "initGVoice",
                               std::vector<JValue>{JObjectRef{}}, JType::Void),
               AndroidException);
}

TEST(AndroidSide, SettingsOverrideAnswersAndReportBadEntries) {
  AndroidSide side;
  // A plain value replaces a method's answer, "throw" makes the call fail, and "messages" are
  // posted when the method is called. The wrong type and the unknown name must not make
  // ApplySettings throw.
  side.ApplySettings(nlohmann::json::parse(R"json({
    "GetAndroidPhone": "13800000000",
    "initSDK": {"throw": "boom"},
    "login": {"messages": [{"object": "(sdk_callback)", "method": "OnAuthSuc", "text": "{}"}]},
    "IsGPSOpen": "not a bool",
    "unknownMethod": 1
  })json"));
  auto phone = CallActivity(side, "GetAndroidPhone", {}, JType::String);
  EXPECT_EQ(std::get<std::optional<std::string>>(phone).value(), "13800000000");
  EXPECT_THROW(CallActivity(side, "initSDK", {}, JType::Void), AndroidException);
  // The bad entry leaves the default answer in place.
  EXPECT_EQ(std::get<bool>(CallActivity(side, "IsGPSOpen", {}, JType::Boolean)), false);
  CallActivity(side, "login", {}, JType::Void);
  std::vector<AndroidMessage> got;
  side.DeliverMessages([&](const AndroidMessage& m) { got.push_back(m); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].object, "(sdk_callback)");
  EXPECT_EQ(got[0].method, "OnAuthSuc");
}

TEST(AndroidSide, MessagesArriveInOrderAndPostsDuringDeliveryWait) {
  AndroidSide side;
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) side.Post("obj", "M", std::to_string(i));
  });
  // Joining first means the 100 posts are queued before delivery starts.
  t.join();
  // A delay of one frame skips the first delivery and arrives with the second.
  side.PostAfterFrames(1, "obj", "Later", "");
  std::vector<std::string> texts;
  side.DeliverMessages([&](const AndroidMessage& m) {
    texts.push_back(m.text);
    // A post made from inside the callback must wait for the next delivery; otherwise texts would
    // hold 101 entries.
    if (m.text == "0") side.Post("obj", "Reentrant", "");
  });
  ASSERT_EQ(texts.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(texts[i], std::to_string(i));
  std::vector<std::string> next;
  side.DeliverMessages([&](const AndroidMessage& m) { next.push_back(m.method); });
  // Later comes first because it was posted before Reentrant.
  EXPECT_EQ(next, (std::vector<std::string>{"Later", "Reentrant"}));
}

TEST(AndroidSide, ClassHandlesAreCounted) {
  AndroidSide side;
  {
    auto h = side.OpenClass("com.zentrask.extension.sdk.IPushUtils");
    std::vector<JValue> args{side.CurrentActivity()};
    h.CallStatic("init", args, JType::Void);
  }
  // This counts handles ever opened, not those still open: it stays 1 after h has left its scope
  // and been released.
  EXPECT_EQ(side.OpenHandles(), 1u);
  EXPECT_EQ(side.ReleasedHandles(), 1u);
}

}  // namespace
}  // namespace engine::android
