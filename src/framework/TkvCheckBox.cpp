// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvCheckBox.h"

#include "startup/kvGeneral.h"

namespace camvex {

TkvCheckBox::TkvCheckBox(QWidget* parent, const QString& name, const QString& caption)
    : QCheckBox(caption, parent) {
    setObjectName(name);
    setAccessibleName(caption);
    connect(this, &QCheckBox::toggled, this, [this] {
        // Only changes after loading, outside a restore and with Remanent set mark the value as
        // modified.
        if (ChangeIsUsers()) modified_ = true;
    });
}

TkvCheckBox::~TkvCheckBox() {
    // The pending write comes before leaving the registry; errors are reported, as a destructor
    // must not throw.
    RunReportingErrors([this] { WritePendingValue(); });
    UnregisterRemanent(this);
}

void TkvCheckBox::Loaded() { FinishRemanentLoad(); }

void TkvCheckBox::RestoreRemanentValue() {
    if (!remanent_) return;
    RestoringScope restoring(*this);
    // The RestoringScope keeps the toggle from setChecked from marking Modified; with nothing
    // stored, the current state is kept.
    setChecked(ReadRemanentBool(QtComponent(this), isChecked()));
}

void TkvCheckBox::WritePendingValue() {
    if (!modified_) return;
    // Cleared before the write, so a write that raises is not tried again at the next loss of
    // focus.
    modified_ = false;
    WriteRemanentBool(QtComponent(this), isChecked());
}

void TkvCheckBox::focusOutEvent(QFocusEvent* event) {
    QCheckBox::focusOutEvent(event);
    RunReportingErrors([this] { WritePendingValue(); });
}

}  // namespace camvex
