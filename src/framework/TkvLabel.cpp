// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvLabel.h"

namespace camvex {

TkvLabel::TkvLabel(QWidget* parent, const QString& name, const QString& caption) : QLabel(caption, parent) {
    setObjectName(name);
    setAccessibleName(caption);
}

void TkvLabel::SetCaption(const QString& caption) {
    setText(caption);
    setAccessibleName(caption);
}

void TkvLabel::Loaded() {
    loading_ = false;
    // A font set explicitly wins over the style sheet's; keep whatever the form gave the label.
    setAttribute(Qt::WA_SetFont, true);
}

}  // namespace camvex
