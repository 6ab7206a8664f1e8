// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time stamp's formats from the user's locale (QLocale::system()): the short date format and
// the long time format without its time-zone name.

#include <QLocale>
#include <QString>

#include "conversion/OverlayCanvas.h"

namespace camvex {

class QtTimeFormatter : public TimeFormatter {
public:
    explicit QtTimeFormatter(const QLocale& locale = QLocale::system());
    // The formats a manifest names, for drawing its time stamps again.
    QtTimeFormatter(const QLocale& locale, const QString& dateFormat, const QString& timeFormat);

    [[nodiscard]] std::string ShortDate(int year, int month, int day) const override;
    [[nodiscard]] std::string LongTime(int hour, int minute, int second) const override;
    [[nodiscard]] std::string LocaleName() const override;
    [[nodiscard]] std::string DateFormat() const override;
    [[nodiscard]] std::string TimeFormat() const override;

    // A time format with its time-zone fields (runs of unquoted "t") and the blanks around them removed.
    [[nodiscard]] static QString WithoutTimeZone(const QString& timeFormat);

private:
    QLocale locale_;
    QString dateFormat_;
    QString timeFormat_;
};

}  // namespace camvex
