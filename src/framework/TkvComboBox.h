// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A combo box whose text persists (section "String"): in fixed-list style the selected item's text, in
// edit style (setEditable(true)) the edit text. The main window's codec list is one, in fixed-list style.
// It writes only after its stored value has been loaded, and then whenever focus leaves it, it is
// destroyed, or its text is set while it has no focus; an unchanged value is written again. A stored
// text that is not among the items (compared without regard to case) is appended and selected. Its
// items are never translated (it is not the standard combo box).

#include <QComboBox>

#include "RemanentControlBase.h"

namespace camvex {

class TkvComboBox : public QComboBox, public RemanentControlBase {
    Q_OBJECT
public:
    TkvComboBox(QWidget* parent, const QString& name);
    ~TkvComboBox() override;

    void SetRemanent(bool value) { StoreRemanent(value); }

    void Loaded() override;
    void RestoreRemanentValue() override;
    // The write attempt of every write moment.
    void WriteValue();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    // Type-ahead takes plain letters only: Alt+letter never changes the selection.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace camvex
