// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DateTime: a double counting days since 1899-12-30 00:00, the fraction being the time of day
// (1 second = 1/86400). Scene indexes store capture times and intervals this way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace camvex {

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

struct CalendarTime {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// Calendar fields to a DateTime (whole days plus milliseconds of the day / 86 400 000);
// fails with camvex::Exception for fields out of range.
[[nodiscard]] double EncodeDateTime(const CalendarTime& time);
// A DateTime to calendar fields, rounded to the nearest millisecond.
[[nodiscard]] CalendarTime DecodeDateTime(double dateTime);

// Days since 1899-12-30 for a calendar date (proleptic Gregorian).
[[nodiscard]] std::int64_t DaysFromCivil(int year, int month, int day);

// Parses "YYYY-MM-DD HH:MM:SS" with optional ".f", ".ff" or ".fff"; nullopt if it is not that.
[[nodiscard]] std::optional<CalendarTime> ParseCalendarTime(std::string_view text);
// "YYYY-MM-DD HH:MM:SS.fff"
[[nodiscard]] std::string FormatDateTime(double dateTime);
// A duration in days as seconds text, e.g. "0.200 s".
[[nodiscard]] std::string FormatDurationSeconds(double days);

}  // namespace camvex
