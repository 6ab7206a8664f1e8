// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A multi-line text: the main window's log page. It starts empty (its name is not its text) and shows
// its background through (the skin's bitmap, when the style sheet gives one).

#include <QPlainTextEdit>

namespace camvex {

class TkvMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    TkvMemo(QWidget* parent, const QString& name) : QPlainTextEdit(parent) {
        setObjectName(name);
        viewport()->setAutoFillBackground(false);
    }
};

}  // namespace camvex
