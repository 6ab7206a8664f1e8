// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtTimeFormatter.h"

#include <QDate>
#include <QTime>

namespace camvex {

// Without explicit formats, the locale's short date format and its long time format with the zone
// removed are used.
QtTimeFormatter::QtTimeFormatter(const QLocale& locale)
    : locale_(locale),
      dateFormat_(locale.dateFormat(QLocale::ShortFormat)),
      timeFormat_(WithoutTimeZone(locale.timeFormat(QLocale::LongFormat))) {}

QtTimeFormatter::QtTimeFormatter(const QLocale& locale, const QString& dateFormat, const QString& timeFormat)
    : locale_(locale), dateFormat_(dateFormat), timeFormat_(timeFormat) {}

std::string QtTimeFormatter::LocaleName() const { return locale_.name().toStdString(); }
std::string QtTimeFormatter::DateFormat() const { return dateFormat_.toStdString(); }
std::string QtTimeFormatter::TimeFormat() const { return timeFormat_.toStdString(); }

std::string QtTimeFormatter::ShortDate(int year, int month, int day) const {
    return locale_.toString(QDate(year, month, day), dateFormat_).toStdString();
}

std::string QtTimeFormatter::LongTime(int hour, int minute, int second) const {
    return locale_.toString(QTime(hour, minute, second), timeFormat_).toStdString();
}

// A quote toggles quoting and is kept itself, so a quoted 't' survives. Example: "HH:mm:ss t"
// becomes "HH:mm:ss " and then "HH:mm:ss".
QString QtTimeFormatter::WithoutTimeZone(const QString& timeFormat) {
    QString result;
    bool quoted = false;
    for (const QChar character : timeFormat) {
        if (character == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && character == QLatin1Char('t')) continue;
        result += character;
    }
    // simplified() trims the ends and also collapses inner runs of blanks to one space.
    return result.simplified();
}

}  // namespace camvex
