// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A check box whose Checked state persists (section "Boolean", key = component path). The main window
// uses it for Preview, Skip, UseTimeStamp, Realtime, OneAVIPerDay and AutoRestart with Remanent set;
// every change (user or program) after loading is written when focus leaves it or it is destroyed.

#include <QCheckBox>

#include "RemanentControlBase.h"

namespace camvex {

class TkvCheckBox : public QCheckBox, public RemanentControlBase {
    Q_OBJECT
public:
    TkvCheckBox(QWidget* parent, const QString& name, const QString& caption = {});
    ~TkvCheckBox() override;

    void SetRemanent(bool value) { StoreRemanent(value); }

    void Loaded() override;
    void RestoreRemanentValue() override;
    // Writes Checked when Modified (focus leaves, destruction).
    void WritePendingValue();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace camvex
