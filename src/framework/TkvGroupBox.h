// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A framed group with a caption; the main window groups its options in them.

#include <QGroupBox>

namespace camvex {

class TkvGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TkvGroupBox(QWidget* parent, const QString& name, const QString& caption = {})
        : QGroupBox(caption, parent) {
        setObjectName(name);
        setAccessibleName(caption);
    }
};

}  // namespace camvex
