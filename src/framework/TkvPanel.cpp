// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvPanel.h"

namespace camvex {

// The caption is kept apart from the object name and also serves as the accessible name, so a
// screen reader announces the caption rather than the name.
TkvPanel::TkvPanel(QWidget* parent, const QString& name, const QString& caption)
    : QFrame(parent), caption_(caption) {
    setObjectName(name);
    setAccessibleName(caption);
}

void TkvPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    setAccessibleName(caption);
}

// Ends the loading phase, so IsLoading turns false, and clears any frame shape set while loading
// so the panel draws no border.
void TkvPanel::Loaded() {
    loading_ = false;
    setFrameShape(QFrame::NoFrame);
}

}  // namespace camvex
