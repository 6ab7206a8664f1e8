#include "TkvScrollBar.h"

#include <QSignalBlocker>

#include "general/kvGeneral.h"

namespace camvex {

TkvScrollBar::TkvScrollBar(QWidget* parent, const QString& name, Qt::Orientation orientation)
    : QScrollBar(orientation, parent) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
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

void TkvScrollBar::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    RunReportingErrors([this] { WritePendingValue(); });
}

}  // namespace camvex
