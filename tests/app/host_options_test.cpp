#include "app/host_options.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(HostOptions, ReadsEveryOption) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--content", "c", "--root", "r", "--platform", "ios", "--frames", "10", "--seconds",
                            "2.5", "--fps", "30", "--fixed-dt", "--settings", "s.json", "--log-level", "warning"},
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
}

TEST(HostOptions, RefusesBadValues) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"--frames", "0"}, {"--seconds", "-1"}, {"--seconds", "nan"}, {"--fps", "5000"}, {"--root"}, {"x"}}) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace app
