#include "conversion/RepeatCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    const RepeatCase cases[] = {
        {"zero gap is one millisecond", 0.0, 10, 0},
        {"zero gap at 100 fps", 0.0, 100, 0},
        {"one second at 10 fps", kSecond, 10, 10},
        {"just below one second truncates", std::nextafter(kSecond, 0.0), 10, 9},
        {"a fifth of a second at 10 fps", 0.2 * kSecond, 10, 2},
        {"one hour at 10 fps", 3600.0 * kSecond, 10, 36000},
        {"half a frame", 0.05 * kSecond, 10, 0},
        {"decreasing times", -kSecond, 10, -10},
        {"slightly negative truncates to zero", -0.01 * kSecond, 10, 0},
        {"not a number", nan, 10, std::nullopt},
        {"infinite", inf, 10, std::nullopt},
        {"minus infinite", -inf, 10, std::nullopt},
        {"beyond 32 bits", 1e10, 10, std::nullopt},
        {"far beyond 32 bits", 1e300, 100, std::nullopt},
        {"negative beyond 32 bits", -1e10, 10, std::nullopt},
    };
    for (const RepeatCase& testCase : cases) {
        EXPECT_EQ(RepeatCount(testCase.gapDays, testCase.framesPerSecond), testCase.expected) << testCase.name;
    }
}

TEST(RepeatCount, MultipliesInTheOrderGivenWithLongDouble) {
    // The stored gap of 0.3 s is not exact; the product in extended precision decides the count.
    const double gap = 0.3 * kSecond;
    long double product = gap;
    product = product * 24 * 60 * 60 * 10;
    EXPECT_EQ(RepeatCount(gap, 10), static_cast<std::int32_t>(std::trunc(product)));
}

}  // namespace
}  // namespace camvex
