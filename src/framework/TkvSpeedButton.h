// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A square tool button (24 by 24 when created, height kept equal to width) that shows only its action's
// image: the main window's toolbar buttons. It mirrors the action's Checked as its pressed state (a
// second click releases a checkable one) and, when the action is disabled, draws the action's disabled
// image (TkvAction::DisabledIcon) or else a greyed form of the normal one.

#include <QToolButton>

#include "ActionLinked.h"

namespace camvex {

class TkvSpeedButton : public QToolButton, public ActionLinked {
    Q_OBJECT
public:
    TkvSpeedButton(QWidget* parent, const QString& name);

    // Binds the button to the action (its image, hint, checked and enabled state).
    void SetAction(QAction* action);
    [[nodiscard]] QAction* LinkedAction() const override { return defaultAction(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowAction();
};

}  // namespace camvex
