// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvComboBox.h"

#include <QKeyEvent>

#include "startup/kvGeneral.h"

namespace camvex {

TkvComboBox::TkvComboBox(QWidget* parent, const QString& name) : QComboBox(parent) {
    setObjectName(name);
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (!hasFocus()) RunReportingErrors([this] { WriteValue(); });
    });
}

TkvComboBox::~TkvComboBox() {
    RunReportingErrors([this] { WriteValue(); });
    UnregisterRemanent(this);
}

void TkvComboBox::Loaded() {
    FinishRemanentLoad();
    // Its window exists from construction on in Qt; nothing else to create.
}

void TkvComboBox::RestoreRemanentValue() {
    if (!remanent_) return;
    RestoringScope restoring(*this);
    const QString stored =
        QString::fromStdString(ReadRemanentString(QtComponent(this), currentText().toStdString()));
    int index = findText(stored, Qt::MatchFixedString);  // whole text, case-insensitive
    if (index < 0) {
        addItem(stored);
        index = count() - 1;
    }
    if (currentIndex() != index) setCurrentIndex(index);
    restored_ = true;
}

void TkvComboBox::WriteValue() {
    if (!restored_ || restoring_ || loading_ || !remanent_) return;
    if (isEditable()) {
        WriteRemanentString(QtComponent(this), currentText().toStdString());
    } else if (currentIndex() >= 0) {
        WriteRemanentString(QtComponent(this), itemText(currentIndex()).toStdString());
    }
}

void TkvComboBox::keyPressEvent(QKeyEvent* event) {
    // A letter with Alt, Control or Meta is a shortcut that found no action; the list's type-ahead must
    // not take it as a search and change the selection.
    constexpr Qt::KeyboardModifiers kShortcutModifiers =
        Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if ((event->modifiers() & kShortcutModifiers) != 0 && !event->text().isEmpty() && !isEditable()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TkvComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    RunReportingErrors([this] { WriteValue(); });
}

}  // namespace camvex
