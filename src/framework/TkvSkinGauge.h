// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A progress gauge: the main window's archive and frame gauges.

#include <QProgressBar>

namespace camvex {

class TkvSkinGauge : public QProgressBar {
    Q_OBJECT
public:
    TkvSkinGauge(QWidget* parent, const QString& name) : QProgressBar(parent) {
        setObjectName(name);
        setRange(0, 100);
        setValue(0);
    }
};

}  // namespace camvex
