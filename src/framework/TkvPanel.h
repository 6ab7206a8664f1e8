// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plain panel that holds other controls (the main window's preview and status areas). Its caption is
// not its name (it starts empty); after loading it draws no border.

#include <QFrame>

#include "FrameworkComponent.h"

namespace camvex {

class TkvPanel : public QFrame, public FrameworkLoadable {
    Q_OBJECT
public:
    TkvPanel(QWidget* parent, const QString& name, const QString& caption = {});

    [[nodiscard]] QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // Whether the panel keeps its children's size constraints (layout) automatically.
    [[nodiscard]] bool ConstraintAuto() const { return constraintAuto_; }
    void SetConstraintAuto(bool value) { constraintAuto_ = value; }

    void Loaded() override;
    [[nodiscard]] bool IsLoading() const override { return loading_; }

private:
    QString caption_;
    bool constraintAuto_ = true;
    bool loading_ = true;
};

// The panel a TkvTreeView shows its nodes' controls in.
class TkvTreePanel : public TkvPanel {
    Q_OBJECT
public:
    using TkvPanel::TkvPanel;
};

}  // namespace camvex
