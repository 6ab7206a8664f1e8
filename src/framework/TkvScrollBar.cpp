// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvScrollBar.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "startup/kvGeneral.h"

namespace camvex {

TkvScrollBar::TkvScrollBar(QWidget* parent, const QString& name, Qt::Orientation orientation)
    : QScrollBar(orientation, parent) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    // Qt's scroll bar inverts its keys (Left and Down raise the position) to match scrolled content; a
    // value slider moves the way the arrow points: Right and Up raise it, Left and Down lower it.
    setInvertedControls(false);
    connect(this, &QScrollBar::valueChanged, this, [this] { PositionChanged(); });
}

TkvScrollBar::~TkvScrollBar() {
    RunReportingErrors([this] { WritePendingValue(); });
    UnregisterRemanent(this);
}

void TkvScrollBar::PositionChanged() {
    if (quiet_) return;
    if (ChangeIsUsers()) modified_ = true;
    if (onChange_) onChange_();
}

void TkvScrollBar::Loaded() { FinishRemanentLoad(); }

void TkvScrollBar::RestoreRemanentValue() {
    if (!remanent_) return;
    RestoringScope restoring(*this);
    const int stored = ReadRemanentInteger(QtComponent(this), value());
    // An equal position runs no handler; Qt's setValue emits nothing then either.
    if (stored != value()) setValue(stored);
}

void TkvScrollBar::WritePendingValue() {
    if (!modified_) return;
    modified_ = false;
    WriteRemanentInteger(QtComponent(this), value());
}

void TkvScrollBar::SetPositionQuietly(int position) {
    quiet_ = true;
    {
        const QSignalBlocker blocker(this);
        setValue(position);
    }
    quiet_ = false;
}

void TkvScrollBar::SetRangeAndPositionQuietly(int minimum, int maximum, int position) {
    quiet_ = true;
    {
        const QSignalBlocker blocker(this);
        setRange(minimum, maximum);
        setValue(position);
    }
    quiet_ = false;
}

void TkvScrollBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        const qint64 step = event->key() == Qt::Key_PageUp ? pageStep() : -static_cast<qint64>(pageStep());
        setValue(static_cast<int>(std::clamp<qint64>(value() + step, minimum(), maximum())));
        event->accept();
        return;
    }
    QScrollBar::keyPressEvent(event);
}

void TkvScrollBar::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    RunReportingErrors([this] { WritePendingValue(); });
}

}  // namespace camvex
