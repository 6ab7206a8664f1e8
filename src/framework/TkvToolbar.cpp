// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvToolbar.h"

#include "TkvSpeedButton.h"

namespace camvex {

TkvToolbar::TkvToolbar(QWidget* parent, const QString& name) : TkvPanel(parent, name) {}

void TkvToolbar::AddSpeedButton(TkvSpeedButton* button) {
    // The toolbar's current shape picks the direction: taller than wide stacks buttons downward.
    const bool vertical = height() > width();
    int next = buttonDistance_;
    bool first = true;
    for (const TkvSpeedButton* placed : findChildren<TkvSpeedButton*>(Qt::FindDirectChildrenOnly)) {
        if (placed == button) continue;
        const int end = vertical ? placed->geometry().bottom() + 1 : placed->geometry().right() + 1;
        // next ends at the largest right (or bottom) edge plus one of the other direct buttons.
        // For example, a 24-wide button at x = 2 ends at 26. With no other buttons, next stays
        // ButtonDistance.
        if (first || end > next) next = end;
        first = false;
    }
    button->setParent(this);
    // The cross-axis offset is ButtonDistance as well.
    button->move(vertical ? QPoint(buttonDistance_, next) : QPoint(next, buttonDistance_));
    button->show();
}

}  // namespace camvex
