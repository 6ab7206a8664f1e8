// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/Errors.h"

namespace camvex {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day zero of the encoded date: whole parts count days from 1899-12-30.
constexpr sys_days kEpoch = std::chrono::year{1899} / std::chrono::December / 30;

// The parts are not checked here; ok() on the result does that.
year_month_day CivilDate(int year, int month, int day) {
    return std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
           std::chrono::day{static_cast<unsigned>(day)};
}

// Each character is checked to be a digit first, since from_chars would also take a leading minus
// sign; "2024" at 0 with count 4 gives 2024.
bool ParseDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return std::from_chars(text.data() + at, text.data() + at + count, value).ec == std::errc{};
}

}  // namespace

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Example: 1900-01-01 gives 2 and 1899-12-29 gives -1.
    return (sys_days{CivilDate(year, month, day)} - kEpoch).count();
}

double EncodeDateTime(const CalendarTime& time) {
    if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 ||
        // Checked before the calendar sees it: a day field keeps only its lowest 8 bits.
        time.day < 1 || time.day > 31 || !CivilDate(time.year, time.month, time.day).ok() || time.hour < 0 ||
        time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59 ||
        time.millisecond < 0 || time.millisecond > 999) {
        throw Exception("Invalid date or time");
    }
    // Example: 12:00:00.000 gives 43,200,000 ms, half a day, so the fraction is 0.5.
    const std::int64_t msOfDay =
        ((static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
        time.millisecond;
    const auto days = static_cast<double>(DaysFromCivil(time.year, time.month, time.day));
    // Before 1899-12-30 the fraction counts forward from the day, with the whole part negative.
    const double fraction = static_cast<double>(msOfDay) / static_cast<double>(kMillisecondsPerDay);
    // Examples: 1900-01-01 06:00 gives 2 + 0.25 = 2.25, while 1899-12-29 12:00 gives -1 - 0.5 =
    // -1.5.
    return days < 0 ? days - fraction : days + fraction;
}

CalendarTime DecodeDateTime(double dateTime) {
    // Values beyond three million days are refused, which keeps the integer cast and the date
    // arithmetic in range.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) throw Exception("Invalid date or time");
    // Truncation toward zero matches the encoding of negative dates: -1.5 gives day -1 and
    // fraction 0.5, 12:00.
    auto days = static_cast<std::int64_t>(std::trunc(dateTime));
    std::int64_t msOfDay =
        std::llround(std::fabs(dateTime - std::trunc(dateTime)) * static_cast<double>(kMillisecondsPerDay));
    // Rounding can reach a whole day, as with a fraction just under 1; the day is then carried
    // into the count, one day away from zero, so the hour stays below 24.
    if (msOfDay >= kMillisecondsPerDay) {
        msOfDay -= kMillisecondsPerDay;
        days += dateTime < 0 ? -1 : 1;
    }
    CalendarTime time;
    const year_month_day date{kEpoch + std::chrono::days{days}};
    time.year = static_cast<int>(date.year());
    time.month = static_cast<int>(static_cast<unsigned>(date.month()));
    time.day = static_cast<int>(static_cast<unsigned>(date.day()));
    time.millisecond = static_cast<int>(msOfDay % 1000);
    time.second = static_cast<int>(msOfDay / 1000 % 60);
    time.minute = static_cast<int>(msOfDay / 60'000 % 60);
    time.hour = static_cast<int>(msOfDay / 3'600'000);
    return time;
}

std::optional<CalendarTime> ParseCalendarTime(std::string_view text) {
    // YYYY-MM-DD HH:MM:SS[.f[f[f]]]
    CalendarTime time;
    // The layout is checked first, so every index read below lies inside the text; either a space
    // or "T" may separate date and time.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    if (!ParseDigits(text, 0, 4, time.year) || !ParseDigits(text, 5, 2, time.month) ||
        !ParseDigits(text, 8, 2, time.day) || !ParseDigits(text, 11, 2, time.hour) ||
        !ParseDigits(text, 14, 2, time.minute) || !ParseDigits(text, 17, 2, time.second)) {
        return std::nullopt;
    }
    if (text.size() > 19) {
        // The fraction takes 1 to 3 digits after the dot, and is scaled to milliseconds: ".5"
        // gives 500 and ".05" gives 50.
        const std::size_t digits = text.size() - 20;
        if (text[19] != '.' || digits < 1 || digits > 3 || !ParseDigits(text, 20, digits, time.millisecond)) {
            return std::nullopt;
        }
        for (std::size_t i = digits; i < 3; ++i) time.millisecond *= 10;
    }
    // Encoding serves as the range check: 2023-02-29 or 24:00:00 parse as digits but are refused
    // here.
    try {
        (void)EncodeDateTime(time);
    } catch (const Exception&) {
        return std::nullopt;
    }
    return time;
}

std::string FormatDateTime(double dateTime) {
    // The same bounds as DecodeDateTime, so formatting returns text instead of throwing.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return "(invalid time)";
    const CalendarTime time = DecodeDateTime(dateTime);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return text;
}

std::string FormatDurationSeconds(double days) {
    char text[40];
    // The argument is a span in days; it is scaled by kSecondsPerDay and shown with three
    // decimals.
    std::snprintf(text, sizeof text, "%.3f s", days * kSecondsPerDay);
    return text;
}

}  // namespace camvex
