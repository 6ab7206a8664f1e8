// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A control that shows an action's texts and runs it (button, speed button). Only the action is
// translated; the control is skipped.

class QAction;

namespace camvex {

class ActionLinked {
public:
    virtual ~ActionLinked() = default;
    [[nodiscard]] virtual QAction* LinkedAction() const = 0;
};

}  // namespace camvex
