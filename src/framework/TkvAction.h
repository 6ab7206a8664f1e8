// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An action whose Checked state persists (section "Boolean"). The main window's buttons and speed
// buttons run their handlers through actions (Convert, Cancel, the directory buttons) and its options
// may be checkable actions with Remanent set. After its stored value has been loaded (RestoreRemanentValues
// runs the load step directly), every change of Checked, by the user or the program, is written at once;
// each change fires OnCheckTrue or OnCheckFalse once (setting the same state again fires nothing).
// The load step itself fires the events but never writes.
//
// With the switch "ExportJpg", an action with an icon writes its image once per run, at the first idle
// moment after loading, as "Jpg/Action/<name>.bmp" and "<name>.jpg" (quality 95) below the program folder.

#include <QAction>
#include <QIcon>
#include <functional>

#include "RemanentControlBase.h"

namespace camvex {

class TkvAction : public QAction, public RemanentControlBase {
    Q_OBJECT
public:
    TkvAction(QObject* owner, const QString& name, const QString& caption = {});
    ~TkvAction() override;

    // Only stores the flag (registration happens when loaded).
    void SetRemanent(bool value) { remanent_ = value; }

    void SetOnCheckTrue(std::function<void(TkvAction&)> handler) { onCheckTrue_ = std::move(handler); }
    void SetOnCheckFalse(std::function<void(TkvAction&)> handler) { onCheckFalse_ = std::move(handler); }

    // The hint (tool tip) as set; QAction's own toolTip() falls back to the caption when none is set.
    [[nodiscard]] QString Hint() const { return hint_; }
    void SetHint(const QString& hint) {
        hint_ = hint;
        setToolTip(hint);
    }

    // The image for the disabled state (from the action list's ImagesDisabled); empty: a greyed form of
    // the normal icon.
    [[nodiscard]] QIcon DisabledIcon() const { return disabledIcon_; }
    void SetDisabledIcon(const QIcon& icon);

    void Loaded() override;
    void RestoreRemanentValue() override;

    // Writes "<name>.bmp" and "<name>.jpg" into `folder`; false when the action has no icon or no
    // usable name. Raises when a file cannot be written.
    bool ExportImage(const QString& folder) const;

signals:
    void disabledIconChanged();

private:
    void CheckedMayHaveChanged();

    bool lastChecked_ = false;
    bool imageExported_ = false;
    QIcon disabledIcon_;
    QString hint_;
    std::function<void(TkvAction&)> onCheckTrue_;
    std::function<void(TkvAction&)> onCheckFalse_;
};

}  // namespace camvex
