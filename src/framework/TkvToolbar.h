// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A panel that lines up speed buttons: the first ButtonDistance (default 2) from the edge, each later
// one right after the rightmost (on a toolbar taller than wide: below the lowest).

#include "TkvPanel.h"

namespace camvex {

class TkvSpeedButton;

class TkvToolbar : public TkvPanel {
    Q_OBJECT
public:
    TkvToolbar(QWidget* parent, const QString& name);

    [[nodiscard]] int ButtonDistance() const { return buttonDistance_; }
    void SetButtonDistance(int distance) { buttonDistance_ = distance; }

    // Takes the button onto the toolbar at the next place.
    void AddSpeedButton(TkvSpeedButton* button);

private:
    int buttonDistance_ = 2;
};

}  // namespace camvex
