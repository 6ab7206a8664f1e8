// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvAction.h"

#include <QTimer>

#include "ActionImageExport.h"
#include "base/CommandLine.h"
#include "startup/kvGeneral.h"

namespace camvex {

TkvAction::TkvAction(QObject* owner, const QString& name, const QString& caption) : QAction(caption, owner) {
    setObjectName(name);
    // QAction::changed also fires for text, icon and enabled changes, so CheckedMayHaveChanged
    // compares against lastChecked_ to react only to Checked.
    connect(this, &QAction::changed, this, [this] { CheckedMayHaveChanged(); });
}

TkvAction::~TkvAction() { UnregisterRemanent(this); }

void TkvAction::SetDisabledIcon(const QIcon& icon) {
    disabledIcon_ = icon;
    emit disabledIconChanged();
}

void TkvAction::CheckedMayHaveChanged() {
    const bool checked = isChecked();
    // Setting the same state again ends here, firing neither handler nor write.
    if (checked == lastChecked_) return;
    lastChecked_ = checked;
    // Nothing is written before the stored value has been restored; a failed write is reported
    // rather than thrown through the signal.
    if (restored_) RunReportingErrors([this, checked] { WriteRemanentBool(QtComponent(this), checked); });
    if (checked) {
        if (onCheckTrue_) onCheckTrue_(*this);
    } else if (onCheckFalse_) {
        onCheckFalse_(*this);
    }
}

void TkvAction::Loaded() {
    // Takes the state set during construction as the starting point, so it is not seen as a change
    // later.
    lastChecked_ = isChecked();
    FinishRemanentLoad();
    if (!imageExported_ && FindCmdLineSwitch("ExportJpg") && !icon().isNull()) {
        // The flag makes a repeated Loaded queue the export only once.
        imageExported_ = true;
        // The idle-time moment of the action's first update.
        QTimer::singleShot(0, this,
                           [this] { RunReportingErrors([this] { (void)ExportActionImage(*this); }); });
    }
}

void TkvAction::RestoreRemanentValue() {
    if (!remanent_) return;
    // restored_ is still false: the assignment fires the events but writes nothing.
    setChecked(ReadRemanentBool(QtComponent(this), isChecked()));
    // Set only after setChecked, so the state just read is not written back.
    restored_ = true;
}

bool TkvAction::ExportImage(const QString& folder) const { return WriteActionImage(*this, folder); }

}  // namespace camvex
