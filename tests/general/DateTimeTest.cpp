#include "general/DateTime.h"

#include <gtest/gtest.h>

#include "general/Errors.h"

namespace camvex {
namespace {

TEST(DateTime, CalendarFieldsAndDaysAgree) {
    struct Case {
        CalendarTime time;
        double dateTime;
    };
    const Case cases[] = {{{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
                          {{2004, 3, 15, 12, 0, 0, 0}, 38061.5}, {{2000, 2, 29, 6, 0, 0, 0}, 36585.25},
                          {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},   {{2026, 12, 12, 18, 0, 0, 0}, 46368.75}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDateTime(c.time), c.dateTime) << c.dateTime;
        EXPECT_EQ(DecodeDateTime(c.dateTime), c.time) << c.dateTime;
    }
}

TEST(DateTime, MillisecondsRoundTrip) {
    for (int ms = 0; ms < 1000; ms += 37) {
        const CalendarTime time{2004, 3, 15, 23, 59, 59, ms};
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(time)), time) << ms;
    }
    // Just below midnight rounds into the next day.
    EXPECT_EQ(DecodeDateTime(38061.0 + 0.9999999999), (CalendarTime{2004, 3, 16, 0, 0, 0, 0}));
}

TEST(DateTime, ParsesAndFormatsText) {
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:00"), (CalendarTime{2004, 3, 15, 12, 0, 0, 0}));
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:02.5"), (CalendarTime{2004, 3, 15, 12, 0, 2, 500}));
    EXPECT_EQ(ParseCalendarTime("2004-03-15 12:00:02.05"), (CalendarTime{2004, 3, 15, 12, 0, 2, 50}));
    for (const char* bad :
         {"", "2004-03-15", "2004-02-30 12:00:00", "2004-03-15 24:00:00", "2004-03-15 12:00:00.",
          "2004-03-15 12:00:00.1234", "2004/03/15 12:00:00", "2004-03-15 12:0a:00"}) {
        EXPECT_FALSE(ParseCalendarTime(bad).has_value()) << bad;
    }
    EXPECT_EQ(FormatDateTime(38061.500005787035), "2004-03-15 12:00:00.500");
    EXPECT_EQ(FormatDurationSeconds(2.0 / 86400), "2.000 s");
    EXPECT_THROW((void)EncodeDateTime({2004, 13, 1, 0, 0, 0, 0}), Exception);
}

}  // namespace
}  // namespace camvex
