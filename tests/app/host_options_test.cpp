/*
 * Checks the command-line parser in-process, from argument list to filled HostOptions or error
 * text, and compares the usage text with the options the parser knows. Each case starts from fresh
 * options, so nothing carries over between parses. Help and version count as successful parses
 * that set a flag.
 */
#include "app/host_options.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The values differ from the defaults in the usage text, such as 30 against 45 for --fps, so an
// option that is read but not stored shows up. --fixed-dt takes no value: the word after it must
// be read as the next option.
TEST(HostOptions, ReadsEveryOption) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--content", "c", "--root", "r", "--platform", "ios", "--frames", "10", "--seconds",
                            "2.5", "--fps", "30", "--fixed-dt", "--settings", "s.json", "--log-level", "warning", "--touch",
                            "1,2@3"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.content, "c");
  EXPECT_EQ(o.root, "r");
  EXPECT_EQ(o.platform, "ios");
  EXPECT_EQ(o.frames, 10);
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.fps, 30);
  EXPECT_TRUE(o.fixedDt);
  EXPECT_EQ(o.settings, "s.json");
  EXPECT_EQ(o.logLevel, "warning");
  ASSERT_EQ(o.touches.size(), 1u);
  EXPECT_EQ(o.touches[0].frame, 3);
}

TEST(HostOptions, RefusesBadValues) {
  // Covers zero and negative numbers, a touch without its frame, missing values, a rate above the
  // limit and a word that is no option. "nan" has its own case because comparisons with it are
  // false, so a plain "less than zero" check would let it through.
  for (auto args : std::vector<std::vector<std::string>>{
           {"--frames", "0"}, {"--seconds", "-1"}, {"--touch", "1,2"}, {"--touch"}, {"--seconds", "nan"}, {"--fps", "5000"}, {"--root"}, {"x"}}) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(HostOptions, HelpAndVersionEndTheParse) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"--version"}, false, true},
      {{"--fps", "30", "--help", "--bogus"}, true, false},  // what follows is not read
  };
  for (const auto& c : cases) {
    HostOptions o;
    std::string error;
    EXPECT_TRUE(ParseOptions(c.args, &o, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
  }
}

TEST(HostOptions, UsageListsEveryOptionWithItsDefault) {
  const std::string usage = UsageText();
  struct Case {
    const char* option;
    const char* fallback;  // empty: the option has no default
  } cases[] = {
      {"--content DIR", "(default: the demo package"}, {"--root DIR", "(default: run)"},
      {"--platform NAME", "(default: android)"},       {"--frames N", "(default: until the scripts quit"},
      {"--seconds S", "(default: until the scripts quit"}, {"--fps N", "(default: 45)"},
      {"--fixed-dt", "(default: off)"},                {"--settings FILE", "(default: none)"},
      {"--log-level L", "(default: info)"},            {"--touch X,Y@F[,...]", "(default: no touches)"},
      {"--help, -h", ""},
      {"--version", ""},
  };
  for (const auto& c : cases) {
    // The two spaces in front and the one behind tie the match to a whole entry, not to a mention
    // inside another option's description.
    const size_t at = usage.find("  " + std::string(c.option) + " ");
    ASSERT_NE(at, std::string::npos) << c.option << "\n" << usage;
    const std::string line = usage.substr(at, usage.find('\n', at) - at);
    if (*c.fallback) {
      EXPECT_NE(line.find(c.fallback), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find("(default"), std::string::npos) << line;
    }
  }
  // Every option that the parser takes is in the text.
  for (const char* option : {"--content", "--root", "--platform", "--frames", "--seconds", "--fps", "--fixed-dt",
                             "--settings", "--log-level", "--touch"}) {
    HostOptions o;
    std::string error;
    // The result is ignored on purpose: "1" is no valid touch and is left over after --fixed-dt.
    // What counts is that the error does not call the option itself unknown.
    ParseOptions({option, "1"}, &o, &error);
    EXPECT_EQ(error.find("unknown option " + std::string(option)), std::string::npos) << option;
    EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace app
