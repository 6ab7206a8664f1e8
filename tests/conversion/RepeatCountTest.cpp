/*
 * Checks RepeatCount, which turns a gap between capture times, in days, and a frame rate into a
 * whole frame count or nullopt. The cases show the product of gap, seconds per day and frame rate
 * truncated toward zero, negative for decreasing times, and nullopt when the gap is not finite or
 * the count leaves the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "conversion/RepeatCount.h"

namespace camvex {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

struct RepeatCase {
    const char* name;
    double gapDays;
    int framesPerSecond;
    std::optional<std::int32_t> expected;
};

TEST(RepeatCount, FollowsTheTruncatedExtendedProduct) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Binary fractions of a day make the products exact, so the expected counts are plain.
    const double sixtyFourth = 1.0 / 64.0;  // 1350 s
    const RepeatCase cases[] = {
        {"zero gap is one millisecond", 0.0, 10, 0},
        {"zero gap at 100 fps", 0.0, 100, 0},
        {"1350 s at 10 fps", sixtyFourth, 10, 13500},
        {"1350 s at 1 fps", sixtyFourth, 1, 1350},
        {"just below a whole product truncates", std::nextafter(sixtyFourth, 0.0), 10, 13499},
        {"the double nearest one second lies below it", kSecond, 10, 9},
        {"a fraction of a frame", sixtyFourth / 8192.0, 10, 1},
        {"half a day at 100 fps", 0.5, 100, 4320000},
        {"decreasing times", -sixtyFourth, 10, -13500},
        {"slightly negative truncates to zero", -1e-9, 10, 0},
        {"not a number", nan, 10, std::nullopt},
        {"infinite", inf, 10, std::nullopt},
        {"minus infinite", -inf, 10, std::nullopt},
        {"beyond 32 bits", 1e10, 10, std::nullopt},
        {"far beyond 32 bits", 1e300, 100, std::nullopt},
        {"negative beyond 32 bits", -1e10, 10, std::nullopt},
    };
    for (const RepeatCase& testCase : cases) {
        EXPECT_EQ(RepeatCount(testCase.gapDays, testCase.framesPerSecond), testCase.expected)
            << testCase.name;
    }
}

TEST(RepeatCount, MultipliesInTheOrderGivenWithLongDouble) {
    // The stored gap of 0.3 s is not exact; the product in extended precision decides the count.
    const double gap = 0.3 * kSecond;
    long double product = gap;
    // The factors are applied one at a time in long double, 24, then 60, 60 and 10, so the
    // expected count rounds exactly as the product the test name describes.
    product = product * 24 * 60 * 60 * 10;
    EXPECT_EQ(RepeatCount(gap, 10), static_cast<std::int32_t>(std::trunc(product)));
}

}  // namespace
}  // namespace camvex
