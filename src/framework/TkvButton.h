// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push button; bound to an action (SetAction) it shows the action's caption, hint and enabled state
// and runs the action when clicked, so the main window's Convert and Cancel buttons follow their actions.

#include <QPointer>
#include <QPushButton>

#include "ActionLinked.h"

namespace camvex {

class TkvButton : public QPushButton, public ActionLinked {
    Q_OBJECT
public:
    TkvButton(QWidget* parent, const QString& name, const QString& caption = {});

    void SetAction(QAction* action);
    [[nodiscard]] QAction* LinkedAction() const override { return action_.data(); }

private:
    void FollowAction();

    QPointer<QAction> action_;
    QMetaObject::Connection actionChanged_;
};

}  // namespace camvex
