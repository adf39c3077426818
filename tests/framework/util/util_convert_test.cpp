// Util's conversions, code-point texts, platform tags and identifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "framework/core/platform_facts.h"
#include "framework/util/util_convert.h"
#include "framework/util/util_device.h"

using namespace framework;
using engine::lua::Value;

namespace {

// A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Texts may carry outer spaces
// and a sign, true counts as 1 and an empty Value as 0.
TEST(UtilNumbers, IntAndLongRoundHalvesToEvenAndParseDecimalTexts) {
  struct Case {
    Value in;
    int64_t want;
  } cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {7.0, 7}, {int64_t{-3}, -3},
      {std::string(" 42 "), 42}, {std::string("-17"), -17}, {std::string("+5"), 5}, {true, 1}, {Value(), 0},
  };
  for (auto& t : cases) {
    EXPECT_EQ(Util::Int(t.in), t.want);
    EXPECT_EQ(Util::Long(t.in), t.want);
  }
  // This is 2^53 + 1, which a double cannot hold; parsing the text by way of a double would end in
  // 992.
  EXPECT_EQ(Util::Long(std::string("9007199254740993")), 9007199254740993LL);
  // The text "4.5" is refused although the number 2.5 is rounded, because texts must be whole
  // numbers. 2147483648 is one above the largest 32-bit int and fails both as number and as text.
  for (const Value& bad : {Value(std::string("4.5")), Value(std::string("")), Value(std::string("12a")),
                           Value(2147483648.0), Value(std::string("2147483648")), Value(std::nan(""))})
    EXPECT_THROW(Util::Int(bad), std::invalid_argument);
  // 1e19 lies above the 64-bit maximum of about 9.22e18, so it has to be refused before any cast.
  EXPECT_THROW(Util::Long(Value(1e19)), std::invalid_argument);
}

// Halves go to the even hundredth: 0.125 is 12.5 hundredths and gives 0.12, 0.375 is 37.5 and
// gives 0.38. Both are exact in binary, so they are true ties.
TEST(UtilNumbers, FloatRoundsToTwoDecimals) {
  struct Case {
    Value in;
    float want;
  } cases[] = {{2.345678, 2.35f}, {2.5, 2.5f}, {0.125, 0.12f}, {0.375, 0.38f}, {std::string("1.005"), 1.0f}};
  for (auto& t : cases) EXPECT_FLOAT_EQ(Util::Float(t.in), t.want);
  EXPECT_THROW(Util::Float(Value(std::string("x"))), std::invalid_argument);
}

// The integer form leaves out its upper bound and the float form may reach it, hence LT for one
// and LE for the other.
TEST(UtilNumbers, RandomRanges) {
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) {
    const int v = Util::Random(3, 6);
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 6);
    seen.insert(v);
    const float f = Util::Random(1.0f, 2.0f);
    EXPECT_GE(f, 1.0f);
    EXPECT_LE(f, 2.0f);
  }
  // With 400 draws from 3, 4 and 5, an even generator has practically no chance of missing one of
  // them.
  EXPECT_EQ(seen.size(), 3u);
  // Equal bounds describe an empty range, yet the call must return the bound.
  EXPECT_EQ(Util::Random(5, 5), 5);
}

// Uid returns what follows the last underscore: the whole text if there is none, and nothing if it
// ends with one. A single space does not count as empty.
TEST(UtilTexts, UidNullOrEmptyTime) {
  EXPECT_EQ(Util::Uid("a_b_c"), "c");
  EXPECT_EQ(Util::Uid("abc"), "abc");
  EXPECT_EQ(Util::Uid("abc_"), "");
  EXPECT_TRUE(Util::IsNullOrEmpty(std::nullopt));
  EXPECT_TRUE(Util::IsNullOrEmpty(""));
  EXPECT_FALSE(Util::IsNullOrEmpty(" "));
  EXPECT_GT(Util::GetTime(), 1700000000000LL);
}

// Each code point becomes lower-case hex padded to at least four digits, joined by "_". U+1F600
// stays one number, 1f600, and is not split into surrogates. Inputs with a NUL are built with an
// explicit length, since a plain literal would end there.
TEST(UtilTexts, CodePointTexts) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"\u4E2D\U0001F600", "4e2d_1f600"},
      {"A", "0041"},
      {"", ""},
      {std::string("a\0b", 3), "0061_0062"},    // "_0000" removed with its separator
      {std::string("\0a", 2), "0000_0061"},     // a leading NUL has no separator before it
      {"\U0010FFFF", "10ffff"},
  };
  for (auto& t : cases) EXPECT_EQ(Util::toUnicode(t.in), t.want);
  // The byte FF cannot occur in UTF-8, so the input is rejected instead of being converted in
  // part.
  EXPECT_THROW(Util::toUnicode("\xff"), std::invalid_argument);
}

// Disallowed elements are dropped while something allowed remains. If nothing remains, the result
// is "f:" plus the hex of a dropped element, so a non-empty name does not turn empty; an empty
// input stays empty.
TEST(UtilTexts, NickNamesKeepAllowedCharacters) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Bob\U0001F600", "Bob"},
      {"\U0001F600", "f:1f600"},
      {"\U0001F600\U0001F601", "f:1f601"},   // the last disallowed element
      {"", ""},
      {"\u4E2D\u6587 ok", "\u4E2D\u6587 ok"},
      {"e\u0301x", "x"},                      // e + combining acute is one element, not allowed
      {"\uFF01\u3015\u2013", "\uFF01\u3015\u2013"},
  };
  for (auto& t : cases) EXPECT_EQ(Util::GetNickToUnicode(t.in), t.want) << t.in;
}

TEST(UtilDevice, PlatformTagsPerProfile) {
  struct Case {
    const char *profile, *tag;
    bool android, ios, windows, osx;
  } cases[] = {
      {"android", "ANDROID", true, false, false, false}, {"ios", "IOS", false, true, false, false},
      {"windows", "WIN32", false, false, true, false},   {"osx", "OSX", false, false, false, true},
      {"unknown", "UNKNOWN", false, false, false, false},
  };
  // The current facts are process-wide, so they are saved here and restored after the loop.
  const PlatformFacts saved = PlatformFacts::Current();
  for (auto& t : cases) {
    // ForProfile returns an optional; the dereference relies on every name in the table being a
    // known profile, "unknown" included.
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile(t.profile, "/r", "/c"));
    EXPECT_EQ(Util::GetPlatform(), t.tag);
    EXPECT_EQ(Util::IsAndroid(), t.android);
    EXPECT_EQ(Util::IsIOS(), t.ios);
    EXPECT_EQ(Util::IsWindows(), t.windows);
    EXPECT_EQ(Util::IsOSX(), t.osx);
    EXPECT_TRUE(Util::CheckEnvironment());
  }
  PlatformFacts::SetCurrent(saved);
}

// A carrier link counts as available but not as wifi; only the local-area link satisfies both.
TEST(UtilDevice, ReachabilityAndIdentifiers) {
  const DeviceFacts saved = DeviceFacts::Current();
  struct Case {
    DeviceFacts::Reachability r;
    bool available, wifi;
  } cases[] = {{DeviceFacts::Reachability::NotReachable, false, false},
               {DeviceFacts::Reachability::ViaCarrier, true, false},
               {DeviceFacts::Reachability::ViaLocalArea, true, true}};
  for (auto& t : cases) {
    DeviceFacts::Current().reachability = t.r;
    EXPECT_EQ(Util::NetAvailable(), t.available);
    EXPECT_EQ(Util::IsWifi(), t.wifi);
  }
  DeviceFacts::Current() = saved;
  // Levels outside the range are clamped, not refused: -4 becomes 0 and 99 becomes 5.
  for (auto [level, want] : {std::pair{2, 2}, {-4, 0}, {99, 5}}) {
    Util::SetQuality(level);
    EXPECT_EQ(QualityLevels::Current().current, want);
  }
  EXPECT_EQ(DeviceFacts::ThisMachine().deviceUniqueIdentifier.size(), 40u);
  // The identifier is 32 lower-case hex digits without dashes, and two calls in a row must differ.
  const std::string g = Util::GetGuid();
  EXPECT_EQ(g.size(), 32u);
  EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(g, Util::GetGuid());
}

}  // namespace

#include "framework/util/util_native.h"

namespace {

// The first call fails because the library cannot be loaded, and its message must name init. The
// calls after the path change succeed, so a failed load must not be remembered across
// SetRerorarLibrary.
TEST(UtilNative, RerorarThroughTheLoadedLibrary) {
  Util::SetRerorarLibrary("/nonexistent/librerorar.so");
  try {
    Util::RerorarInit("good", "u");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("init"), std::string::npos);
  }
  Util::SetRerorarLibrary(FAKE_RERORAR);
  EXPECT_EQ(Util::RerorarInit("good", "uuid"), 0);
  EXPECT_EQ(Util::RerorarInit("bad", "uuid"), -1);
  // The "full" row expects all 32 host characters followed directly by the port, so a host of that
  // length may be neither cut nor run past its end.
  struct Case {
    const char* host;
    int port;
    std::string want;
  } cases[] = {{"10.0.0.5", 9000, "10.0.0.5:9000"},
               {"10.0.0.5", 0, "-1"},  // a failure gives -1 whatever the record holds
               {"full", 1, std::string(32, '9') + ":1"}};
  for (auto& t : cases) EXPECT_EQ(Util::RerorarGetServerIPAndPort(t.host, t.port), t.want) << t.host;
  // Later callers in the process would otherwise keep using the fake library.
  Util::SetRerorarLibrary("librerorar.so");
}

}  // namespace
