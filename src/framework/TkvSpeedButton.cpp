// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvSpeedButton.h"

#include <QAction>
#include <QResizeEvent>

#include "TkvAction.h"

namespace camvex {

// Starts as a flat 24 by 24 square with a 16 by 16 icon and no text.
TkvSpeedButton::TkvSpeedButton(QWidget* parent, const QString& name) : QToolButton(parent) {
    setObjectName(name);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    resize(24, 24);
    setIconSize(QSize(16, 16));
}

void TkvSpeedButton::SetAction(QAction* action) {
    // The default action drives the button's trigger, enabled and checkable state. Passing nullptr
    // returns without further binding.
    setDefaultAction(action);
    if (action == nullptr) return;
    // Removes mnemonic markers from the name, so "&Open" is announced as "Open".
    setAccessibleName(QString(action->text()).remove(QLatin1Char('&')));
    connect(action, &QAction::changed, this, [this] { FollowAction(); });
    if (auto* kvAction = qobject_cast<TkvAction*>(action)) {
        connect(kvAction, &TkvAction::disabledIconChanged, this, [this] { FollowAction(); });
    }
    FollowAction();
}

void TkvSpeedButton::FollowAction() {
    QAction* action = defaultAction();
    if (action == nullptr) return;
    setAccessibleName(QString(action->text()).remove(QLatin1Char('&')));
    // The button's own icon mixes the normal image with the disabled one the action list offers.
    QIcon icon = action->icon();
    if (const auto* kvAction = qobject_cast<const TkvAction*>(action);
        kvAction && !kvAction->DisabledIcon().isNull()) {
        for (const QSize& size : kvAction->DisabledIcon().availableSizes()) {
            icon.addPixmap(kvAction->DisabledIcon().pixmap(size), QIcon::Disabled);
        }
    }
    setIcon(icon);
    // Keeps the pressed look in step with the action's checked state after each change.
    setChecked(action->isChecked());
}

void TkvSpeedButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    // Forces the height to the width, so 24 by 30 becomes 24 by 24. The resize comes back here
    // once more, now square, and stops.
    if (event->size().height() != event->size().width()) resize(event->size().width(), event->size().width());
}

}  // namespace camvex
