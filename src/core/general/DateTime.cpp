/*
 * Converts calendar times to and from a double whose whole part counts days from 1899-12-30 and
 * whose fraction is the time of day. It also parses and formats text of the form "YYYY-MM-DD
 * HH:MM:SS.mmm". Encoding checks the range of every field, then does civil-day arithmetic counted
 * from 1970 and shifts the result by kEpochOffsetDays. Decoding reverses this and rounds the
 * fraction to whole milliseconds. ParseCalendarTime uses EncodeDateTime as its range check, and
 * FormatDateTime goes through DecodeDateTime.
 */
#include "general/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "general/Errors.h"

namespace camvex {
namespace {

// Days from 1970-01-01 to 1899-12-30 is -25569; the algorithm below counts from 1970.
constexpr std::int64_t kEpochOffsetDays = 25569;

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12 or the table index goes out of range; EncodeDateTime checks the month
    // before it calls this, through short-circuit evaluation.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Howard Hinnant's civil calendar conversions (days relative to 1970-01-01).
std::int64_t DaysFromCivil1970(std::int64_t year, unsigned month, unsigned day) {
    // Counts January and February as the end of the previous year, so a leap day falls last in the
    // year and the month table does not depend on leap years.
    year -= month <= 2;
    // Floor division for negative years, so each era spans whole 400-year cycles of 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked example for 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
    // 135080; 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Inverse of DaysFromCivil1970; year, month and day are written through the references.
void CivilFromDays1970(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // Adds back the year that DaysFromCivil1970 took off for January and February.
    year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

// Checks every character for a digit first, so from_chars cannot accept a leading '-'; returns
// false if the field would run past the end of the text.
bool ParseDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return std::from_chars(text.data() + at, text.data() + at + count, value).ec == std::errc{};
}

}  // namespace

// Adds 25569 to days since 1970, so 1970-01-01 gives 25569 and 1899-12-30 gives 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
    return DaysFromCivil1970(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
           kEpochOffsetDays;
}

double EncodeDateTime(const CalendarTime& time) {
    // The day is checked against the real month length, so February 29 is accepted only in a leap
    // year.
    if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DaysInMonth(time.year, time.month) || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59 || time.second < 0 || time.second > 59 || time.millisecond < 0 ||
        time.millisecond > 999) {
        throw Exception("Invalid date or time");
    }
    const std::int64_t msOfDay =
        ((static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
        time.millisecond;
    const auto days = static_cast<double>(DaysFromCivil(time.year, time.month, time.day));
    // Before 1899-12-30 the fraction counts forward from the day, with the whole part negative.
    const double fraction = static_cast<double>(msOfDay) / static_cast<double>(kMillisecondsPerDay);
    // Example: 1899-12-29 12:00 gives days -1 and fraction 0.5, so the result is -1.5 and not
    // -0.5.
    return days < 0 ? days - fraction : days + fraction;
}

CalendarTime DecodeDateTime(double dateTime) {
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) throw Exception("Invalid date or time");
    auto days = static_cast<std::int64_t>(std::trunc(dateTime));
    // The fraction is taken as an absolute value, which matches the negative layout that
    // EncodeDateTime writes.
    std::int64_t msOfDay =
        std::llround(std::fabs(dateTime - std::trunc(dateTime)) * static_cast<double>(kMillisecondsPerDay));
    // Rounding can reach a full day (a fraction of .9999999999); carry it into the whole part,
    // away from zero for negative values.
    if (msOfDay >= kMillisecondsPerDay) {
        msOfDay -= kMillisecondsPerDay;
        days += dateTime < 0 ? -1 : 1;
    }
    CalendarTime time;
    CivilFromDays1970(days - kEpochOffsetDays, time.year, time.month, time.day);
    time.millisecond = static_cast<int>(msOfDay % 1000);
    time.second = static_cast<int>(msOfDay / 1000 % 60);
    time.minute = static_cast<int>(msOfDay / 60'000 % 60);
    time.hour = static_cast<int>(msOfDay / 3'600'000);
    return time;
}

// Accepts 'T' as well as a space between the date and the time.
std::optional<CalendarTime> ParseCalendarTime(std::string_view text) {
    // YYYY-MM-DD HH:MM:SS[.f[f[f]]]
    CalendarTime time;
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
        const std::size_t digits = text.size() - 20;
        if (text[19] != '.' || digits < 1 || digits > 3 || !ParseDigits(text, 20, digits, time.millisecond)) {
            return std::nullopt;
        }
        // Scales short fractions up to milliseconds: ".5" gives 5, then 500.
        for (std::size_t i = digits; i < 3; ++i) time.millisecond *= 10;
    }
    // Rejects values that have the right shape but impossible contents, such as month 13, February
    // 30 or year 0000.
    try {
        (void)EncodeDateTime(time);
    } catch (const Exception&) {
        return std::nullopt;
    }
    return time;
}

std::string FormatDateTime(double dateTime) {
    // Uses the same bounds as DecodeDateTime, so bad input gives text here instead of an
    // exception.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6) return "(invalid time)";
    const CalendarTime time = DecodeDateTime(dateTime);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return text;
}

// The argument is a length in days; it is shown in seconds with three decimals.
std::string FormatDurationSeconds(double days) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f s", days * kSecondsPerDay);
    return text;
}

}  // namespace camvex
