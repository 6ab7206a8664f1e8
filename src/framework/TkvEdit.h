// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line edit whose text persists (section "String"), scrambled with RemanentCrypt. The main window
// uses it for the source and destination directories. It writes only after its stored value has been
// loaded (Restored): a text set by the program while the edit has no focus is written at once, typing is
// written when focus leaves it or the edit is destroyed. Down and Enter move the focus to the next control,
// Up to the previous one; with EnterIsTab false a dialog's default button takes Enter instead.

#include <QLineEdit>

#include "RemanentControlBase.h"

namespace camvex {

class TkvEdit : public QLineEdit, public RemanentControlBase {
    Q_OBJECT
public:
    TkvEdit(QWidget* parent, const QString& name, const QString& text = {});
    ~TkvEdit() override;

    void SetRemanent(bool value) { StoreRemanent(value); }
    [[nodiscard]] bool RemanentCrypt() const { return remanentCrypt_; }
    void SetRemanentCrypt(bool value) { remanentCrypt_ = value; }
    [[nodiscard]] bool EnterIsTab() const { return enterIsTab_; }
    void SetEnterIsTab(bool value) { enterIsTab_ = value; }

    void Loaded() override;
    void RestoreRemanentValue() override;
    // Writes the text (or its scrambled form) when Modified and Restored.
    void WritePendingValue();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void TextChanged();
    void WriteNow();
    [[nodiscard]] bool DialogTakesEnter() const;

    bool remanentCrypt_ = false;
    bool enterIsTab_ = false;
};

}  // namespace camvex
