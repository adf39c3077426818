// The package helpers against the simulated Android side, with every object they take released.
#include <gtest/gtest.h>

#include "engine/android/android_side.h"
#include "engine/io/log.h"
#include "framework/util/util_android.h"

using namespace framework;
using engine::android::AndroidSide;

namespace {

// Runs the package helpers of Util against a simulated Android side that answers from a list of
// two installed packages, one of them the program's own. The side is a single shared object, so it
// is reset before and after each test. A test calls a helper, then reads the recorded Java calls,
// the log and the handle counts.
struct AndroidPackages : ::testing::Test {
  AndroidSide& side = AndroidSide::Get();
  void SetUp() override {
    side.Reset();
    side.SetAvailable(true);
    side.SetActivity();
    PackageAnswers answers;
    answers.ownPackage = "com.fishhost.demo";
    answers.installed = {"com.fishhost.demo", "com.other.game"};
    answers.Install(side);
  }
  void TearDown() override { side.Reset(); }
};

TEST_F(AndroidPackages, OwnNameAndInstalledPackages) {
  // The last name is only the beginning of the own package name and must match neither check, so
  // names have to be compared whole.
  struct Case {
    const char* name;
    bool own, installed;
  } cases[] = {{"com.fishhost.demo", true, true}, {"com.other.game", false, true}, {"com.none", false, false},
               {"com.fishhost", false, false}};
  for (auto& t : cases) {
    EXPECT_EQ(Util::CheckPackageName(t.name), t.own) << t.name;
    EXPECT_EQ(Util::CheckInstallNewPackage(t.name), t.installed) << t.name;
  }
  // Equal counts mean that each handle opened by the lookups was released, also for the names that
  // were not found.
  EXPECT_EQ(side.OpenHandles(), side.ReleasedHandles());
}

TEST_F(AndroidPackages, JumpStartsAnInstalledPackageOrShowsTheNotice) {
  engine::ScopedLogCapture log;
  Util::JumpOtherApk("com.other.game");
  ASSERT_EQ(side.CallCount("startActivity"), 1u);
  for (const auto& c : side.Calls()) {
    if (c.method == "addFlags") {
      EXPECT_EQ(std::get<int32_t>(c.args[0]), 0x00020000);
    }
  }
  EXPECT_EQ(side.CallCount("makeText"), 0u);

  // From here on the counts belong to the second jump alone.
  side.ClearCalls();
  Util::JumpOtherApk("com.none");
  EXPECT_EQ(side.CallCount("startActivity"), 0u);
  EXPECT_EQ(side.CallCount("show"), 1u);
  // The text is compared letter for letter, and the notice below must carry the same words as the
  // log.
  EXPECT_TRUE(log->Contains(engine::LogLevel::Info, "Package <com.none> not exsits on device."));
  for (const auto& c : side.Calls())
    if (c.method == "makeText") {
      EXPECT_EQ(std::get<std::optional<std::string>>(c.args[1]), "Package <com.none> not exsits on device.");
      EXPECT_EQ(std::get<int32_t>(c.args[2]), 0);  // LENGTH_SHORT
    }
  EXPECT_EQ(side.OpenHandles(), side.ReleasedHandles());  // the notice class is let go as well
  // Without this the comparison above would also hold as 0 == 0, with no handle opened at all.
  EXPECT_GE(side.OpenHandles(), 1u);
}

TEST_F(AndroidPackages, AndroidFailuresReachTheCaller) {
  // Replaces the answer to one call by an exception. Both helpers must let it through, not report
  // the package as missing.
  side.On(engine::android::kActivity, "getPackageManager", {}, engine::android::JType::Object,
          [](auto) -> engine::android::JValue { throw engine::android::AndroidException("SecurityException"); });
  EXPECT_THROW(Util::CheckInstallNewPackage("x"), engine::android::AndroidException);
  EXPECT_THROW(Util::JumpOtherApk("x"), engine::android::AndroidException);
}

}  // namespace
