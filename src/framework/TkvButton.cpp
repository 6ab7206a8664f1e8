// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvButton.h"

#include <QAction>

namespace camvex {

TkvButton::TkvButton(QWidget* parent, const QString& name, const QString& caption)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setAccessibleName(caption);
    connect(this, &QPushButton::clicked, this, [this] {
        // A click runs nothing when no action is bound or the action is disabled.
        if (action_ && action_->isEnabled()) action_->trigger();
    });
}

void TkvButton::SetAction(QAction* action) {
    // Drops the link to the previous action, so its changes no longer alter this button.
    disconnect(actionChanged_);
    action_ = action;
    if (action != nullptr) {
        actionChanged_ = connect(action, &QAction::changed, this, [this] { FollowAction(); });
        FollowAction();
    }
}

void TkvButton::FollowAction() {
    if (!action_) return;
    setText(action_->text());
    setAccessibleName(action_->text());
    // Shows no tool tip when it only repeats the caption without '&': text "&Convert" with tool
    // tip "Convert" (QAction's fallback) gives none.
    setToolTip(action_->toolTip() == QString(action_->text()).remove(QLatin1Char('&')) ? QString()
                                                                                       : action_->toolTip());
    setEnabled(action_->isEnabled());
    setIcon(action_->icon());
}

}  // namespace camvex
