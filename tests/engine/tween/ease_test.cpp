/*
 * Checks the mapping from numeric ease codes to easing curves, and the values of those curves. A
 * code goes through EaseFromCode, which yields an optional ease, and that ease goes to Evaluate
 * with a time from 0 to 1. Codes 1 to 35 have a curve; the others tried here give an empty result,
 * so a caller has to test it before use.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

namespace engine::tween {
namespace {

TEST(Ease, EveryCodeMatchesItsFormulaAtThreeTimes) {
  struct Case {
    // Many rows can be checked against each other. OutQuad at 0.25 is 1 - InQuad(0.75) = 1 -
    // 0.5625 = 0.4375, and InOutBounce at 0.25 is half of InBounce(0.5), 0.234375 / 2 = 0.1171875.
    // The InOutBack and InOutElastic rows do not follow that halving.
    int code;
    float at25, at50, at75;
  };
  // Reference values computed independently from the textbook formulas.
  const Case cases[] = {
      {1, 0.25f, 0.5f, 0.75f},  // Linear
      {2, 0.0761204675f, 0.292893219f, 0.617316568f},  // InSine
      {3, 0.382683432f, 0.707106781f, 0.923879533f},  // OutSine
      {4, 0.146446609f, 0.5f, 0.853553391f},  // InOutSine
      {5, 0.0625f, 0.25f, 0.5625f},  // InQuad
      {6, 0.4375f, 0.75f, 0.9375f},  // OutQuad
      {7, 0.125f, 0.5f, 0.875f},  // InOutQuad
      {8, 0.015625f, 0.125f, 0.421875f},  // InCubic
      {9, 0.578125f, 0.875f, 0.984375f},  // OutCubic
      {10, 0.0625f, 0.5f, 0.9375f},  // InOutCubic
      {11, 0.00390625f, 0.0625f, 0.31640625f},  // InQuart
      {12, 0.68359375f, 0.9375f, 0.99609375f},  // OutQuart
      {13, 0.03125f, 0.5f, 0.96875f},  // InOutQuart
      {14, 0.0009765625f, 0.03125f, 0.237304688f},  // InQuint
      {15, 0.762695312f, 0.96875f, 0.999023438f},  // OutQuint
      {16, 0.015625f, 0.5f, 0.984375f},  // InOutQuint
      {17, 0.00552427173f, 0.03125f, 0.176776695f},  // InExpo
      {18, 0.823223305f, 0.96875f, 0.994475728f},  // OutExpo
      {19, 0.015625f, 0.5f, 0.984375f},  // InOutExpo
      {20, 0.0317541634f, 0.133974596f, 0.338562172f},  // InCirc
      {21, 0.661437828f, 0.866025404f, 0.968245837f},  // OutCirc
      {22, 0.0669872981f, 0.5f, 0.933012702f},  // InOutCirc
      {23, -0.00552427173f, -0.015625f, 0.0883883476f},  // InElastic
      {24, 0.911611652f, 1.015625f, 1.00552427f},  // OutElastic
      {25, 0.0119694444f, 0.5f, 0.988030556f},  // InOutElastic
      {26, -0.0641365625f, -0.0876975f, 0.182590312f},  // InBack
      {27, 0.817409688f, 1.0876975f, 1.06413656f},  // OutBack
      {28, -0.0996818437f, 0.5f, 1.09968184f},  // InOutBack
      {29, 0.02734375f, 0.234375f, 0.52734375f},  // InBounce
      {30, 0.47265625f, 0.765625f, 0.97265625f},  // OutBounce
      {31, 0.1171875f, 0.5f, 0.8828125f},  // InOutBounce
      {32, 0.166666667f, 0.666666667f, 0.833333333f},  // Flash: three flashes over the run
      {33, 0.0416666667f, 0.333333333f, 0.625f},  // InFlash
      {34, 0.375f, 0.666666667f, 0.958333333f},  // OutFlash
      {35, 0.166666667f, 0.5f, 0.833333333f},  // InOutFlash
  };
  ASSERT_EQ(std::size(cases), 35u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto e = EaseFromCode(c.code);
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(Evaluate(*e, 0.25f), c.at25, 2e-6f);
    EXPECT_NEAR(Evaluate(*e, 0.5f), c.at50, 2e-6f);
    EXPECT_NEAR(Evaluate(*e, 0.75f), c.at75, 2e-6f);
    // The ends are compared exactly, unlike the points between: even a curve that overshoots on
    // the way has to land on 0 and 1 without rounding error.
    EXPECT_EQ(Evaluate(*e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(*e, 1.0f), 1.0f);
  }
}

TEST(Ease, ReservedAndUnknownCodesHaveNoEase) {
  // Both neighbours of the valid range, 0 and 36, are in the list, where a wrong bound would show
  // first.
  for (int code : {0, 36, 37, 38, -1, 1000}) EXPECT_FALSE(EaseFromCode(code).has_value()) << code;
}

}  // namespace
}  // namespace engine::tween
