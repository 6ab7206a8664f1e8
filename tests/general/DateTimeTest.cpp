// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include "base/Errors.h"

namespace camvex {
namespace {

// Tests the conversion between calendar fields and a double that counts whole days from 1899-12-30
// and holds the time of day as its fraction. EncodeDateTime and DecodeDateTime must invert each
// other exactly. ParseCalendarTime accepts only 'YYYY-MM-DD hh:mm:ss' with an optional fraction of
// one to three digits, on real calendar dates. Encoding a month or day out of range throws
// Exception.
TEST(DateTime, CalendarFieldsAndDaysAgree) {
    struct Case {
        CalendarTime time;
        double dateTime;
    };
    // Worked example: 2004-03-15 at noon is 38061 days after the epoch plus 0.5 of a day. Before
    // the epoch, 1899-12-29 at 06:00 is day -1 with a quarter day added forward, written -1.25,
    // not -0.75.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2004, 3, 15, 12, 0, 0, 0}, 38061.5},
        {{2000, 2, 29, 6, 0, 0, 0}, 36585.25},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2026, 12, 12, 18, 0, 0, 0}, 46368.75},
        // Around the epoch: before it the whole part is negative, the fraction counts forward.
        {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
        {{1899, 12, 29, 0, 0, 0, 0}, -1.0},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{1899, 1, 1, 0, 0, 0, 0}, -363.0},
        // Century years leap only every 400 years.
        {{1900, 2, 28, 0, 0, 0, 0}, 60.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 61.0},
        {{2100, 3, 1, 0, 0, 0, 0}, 73110.0},
        {{1600, 2, 29, 0, 0, 0, 0}, -109512.0},
        {{2024, 2, 29, 0, 0, 0, 0}, 45351.0},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
        {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0}};
    for (const Case& c : cases) {
        // Exact equality is checked in both directions, which works because every value here is a
        // whole number or a whole number plus a half or a quarter.
        EXPECT_EQ(EncodeDateTime(c.time), c.dateTime) << c.dateTime;
        EXPECT_EQ(DecodeDateTime(c.dateTime), c.time) << c.dateTime;
    }
}

TEST(DateTime, MillisecondsRoundTrip) {
    // Steps of 37 give 28 millisecond values from 0 to 999, each at 23:59:59, the last second of
    // the day.
    for (int ms = 0; ms < 1000; ms += 37) {
        const CalendarTime time{2004, 3, 15, 23, 59, 59, ms};
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(time)), time) << ms;
    }
    // Just below midnight rounds into the next day.
    EXPECT_EQ(DecodeDateTime(38061.0 + 0.9999999999), (CalendarTime{2004, 3, 16, 0, 0, 0, 0}));
}

TEST(DateTime, ParsesAndFormatsText) {
    // The fraction is read as decimal digits, so .5 is 500 ms and .05 is 50 ms, not 5.
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:00"), (CalendarTime{2004, 3, 15, 12, 0, 0, 0}));
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:02.5"), (CalendarTime{2004, 3, 15, 12, 0, 2, 500}));
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:02.05"), (CalendarTime{2004, 3, 15, 12, 0, 2, 50}));
    // Rejected: a missing time, 30 February, hour 24, an empty or four-digit fraction, slashes, a
    // letter in the minutes, 29 February in 1900, 2100 and 2023, 31 April, and year zero.
    for (const char* bad :
         {"", "2004-03-15", "2004-02-30 12:00:00", "2004-03-15 24:00:00", "2004-03-15 12:00:00.",
          "2004-03-15 12:00:00.1234", "2004/03/15 12:00:00", "2004-03-15 12:0a:00", "1900-02-29 00:00:00",
          "2100-02-29 00:00:00", "2023-02-29 00:00:00", "2024-04-31 00:00:00", "0000-12-31 00:00:00"}) {
        EXPECT_FALSE(ParseCalendarTime(bad).has_value()) << bad;
    }
    // The part after .5 of a day is 0.000005787035 × 86400 ≈ 0.5 s, so the time is 12:00:00 plus
    // half a second, printed with three digits.
    EXPECT_EQ(FormatDateTime(38061.500005787035), "2004-03-15 12:00:00.500");
    // Durations are also in days: 2/86400 of a day prints as two seconds.
    EXPECT_EQ(FormatDurationSeconds(2.0 / 86400), "2.000 s");
    for (const CalendarTime& bad :
         {CalendarTime{2004, 13, 1, 0, 0, 0, 0}, CalendarTime{2004, 3, 257, 0, 0, 0, 0},
          CalendarTime{2004, 3, -255, 0, 0, 0, 0}, CalendarTime{2004, 3, 0, 0, 0, 0, 0}}) {
        // Month 13, day 0, and the days 257 and -255 must all throw.
        EXPECT_THROW((void)EncodeDateTime(bad), Exception) << bad.month << "/" << bad.day;
    }
}

}  // namespace
}  // namespace camvex
