// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ConversionFixtures.h"
#include "conversion/Overlay.h"

namespace camvex {
namespace {

using conversiontest::FakeCanvas;
using conversiontest::FakeTimeFormatter;

// Only a time exactly at midnight, with zero milliseconds, drops the clock part; one millisecond
// or one second later gives the full "dd.mm.yyyy hh:mm:ss" text, and milliseconds never appear.
TEST(CaptureTimeText, DateAndTimeOrDateAloneAtMidnight) {
    const FakeTimeFormatter formatter;
    struct Case {
        CalendarTime time;
        std::string expected;
    };
    const Case cases[] = {
        {{2006, 5, 4, 10, 11, 12, 0}, "04.05.2006 10:11:12"},
        {{2006, 5, 4, 0, 0, 0, 0}, "04.05.2006"},
        {{2006, 5, 4, 0, 0, 0, 300}, "04.05.2006 00:00:00"},  // only exactly midnight is the day alone
        {{2006, 5, 4, 0, 0, 0, 1}, "04.05.2006 00:00:00"},
        {{2006, 5, 4, 23, 59, 59, 999}, "04.05.2006 23:59:59"},
        {{2006, 5, 4, 0, 0, 1, 0}, "04.05.2006 00:00:01"},
        {{1899, 12, 30, 23, 59, 59, 0}, "30.12.1899 23:59:59"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(CaptureTimeText(formatter, EncodeDateTime(testCase.time)), testCase.expected);
    }
}

TEST(CaptureTimeText, NoCalendarDateGivesNoText) {
    const FakeTimeFormatter formatter;
    // NaN, the infinities and ±1e300 have no calendar date, and for them CaptureTimeText returns
    // an empty string.
    for (double time :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        EXPECT_EQ(CaptureTimeText(formatter, time), "") << time;
    }
}

TEST(TimeStampText, SuffixCountsTheWritesOfAFrameWrittenMoreThanOnce) {
    const FakeTimeFormatter formatter;
    const double time = EncodeDateTime({2006, 5, 4, 10, 0, 0, 0});
    // The suffix appears only for more than one write; the last argument is a zero-based write
    // index shown one-based, so (2, 0) gives "[1/2]" and (10, 9) gives "[10/10]".
    EXPECT_EQ(TimeStampText(formatter, time, 1, 0), "04.05.2006 10:00:00");
    EXPECT_EQ(TimeStampText(formatter, time, 2, 0), "04.05.2006 10:00:00 [1/2]");
    EXPECT_EQ(TimeStampText(formatter, time, 10, 9), "04.05.2006 10:00:00 [10/10]");
    // Index 2147483646 must show as 2147483647, the largest int, so counting it up by one must not
    // overflow.
    EXPECT_EQ(TimeStampText(formatter, time, 2147483647, 2147483646),
              "04.05.2006 10:00:00 [2147483647/2147483647]");
}

TEST(DrawOverlay, WatermarkTopLeftAndTimeStampBottomRightWithShadows) {
    FakeCanvas canvas;
    Bitmap bitmap(200, 100, PixelFormat::Bgr24);
    // Each text is drawn twice, a black shadow and then white text, all between one begin and one
    // end on the canvas.
    DrawOverlay(canvas, bitmap, "stamp");
    ASSERT_EQ(canvas.texts.size(), 4u);
    const std::string watermark(kWatermarkText);
    const auto expect = [&](std::size_t i, int x, int y, const std::string& text, std::uint8_t level) {
        EXPECT_EQ(canvas.texts[i].x, x) << i;
        EXPECT_EQ(canvas.texts[i].y, y) << i;
        EXPECT_EQ(canvas.texts[i].text, text) << i;
        EXPECT_EQ(canvas.texts[i].color.red, level) << i;
        EXPECT_EQ(canvas.texts[i].color.green, level) << i;
        EXPECT_EQ(canvas.texts[i].color.blue, level) << i;
    };
    // The watermark's shadow is at (2, 2) and its white text one pixel up and left, at (1, 1).
    expect(0, 2, 2, watermark, 0x00);
    expect(1, 1, 1, watermark, 0xFF);
    // "stamp" is 30 x 11 with the fake font: the shadow ends one pixel short of the edges.
    expect(2, 200 - 30 - 1, 100 - 11 - 1, "stamp", 0x00);
    // The white stamp is one pixel up and left of its shadow: 200 - 30 - 2 = 168, 100 - 11 - 2 =
    // 87.
    expect(3, 200 - 30 - 2, 100 - 11 - 2, "stamp", 0xFF);
    EXPECT_EQ(canvas.begins, 1);
    EXPECT_EQ(canvas.ends, 1);
}

TEST(DrawOverlay, WithoutTimeStampOnlyTheWatermark) {
    FakeCanvas canvas;
    Bitmap bitmap(64, 48, PixelFormat::Bgr24);
    // An empty time stamp draws only the watermark's two texts, and the canvas is still ended
    // once.
    DrawOverlay(canvas, bitmap, "");
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.ends, 1);
}

}  // namespace
}  // namespace camvex
