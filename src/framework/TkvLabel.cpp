// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvLabel.h"

namespace camvex {

// A label carries no accessible name of its own: a screen reader then reads the text it shows now, not
// the one it had when the name was set.
TkvLabel::TkvLabel(QWidget* parent, const QString& name, const QString& caption) : QLabel(caption, parent) {
    setObjectName(name);
}

void TkvLabel::SetCaption(const QString& caption) { setText(caption); }

void TkvLabel::Loaded() {
    loading_ = false;
    // A font set explicitly wins over the style sheet's; keep whatever the form gave the label.
    setAttribute(Qt::WA_SetFont, true);
}

}  // namespace camvex
