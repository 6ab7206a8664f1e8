// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll bar whose position persists (section "Integer"). The main window meets it as the slider
// "ScrollBar" inside every TkvValue (key "camvexAVIForm.FrameRateValue.ScrollBar"); it may also stand
// alone. Right and Up add the small step, Left and Down subtract it; Page Up adds the large step
// (pageStep), Page Down subtracts it, clamped into the range.
// A stored position equal to the current one loads without running any change handler; another one is
// clamped into the range and runs the change handling (OnChange, valueChanged).

#include <QScrollBar>
#include <functional>

#include "RemanentControlBase.h"

namespace camvex {

class TkvScrollBar : public QScrollBar, public RemanentControlBase {
    Q_OBJECT
public:
    TkvScrollBar(QWidget* parent, const QString& name, Qt::Orientation orientation = Qt::Horizontal);
    ~TkvScrollBar() override;

    void SetRemanent(bool value) { StoreRemanent(value); }
    // Called after every position change, after the Modified handling.
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

    void Loaded() override;
    void RestoreRemanentValue() override;
    void WritePendingValue();
    // Moves to `position` (clamped) without marking it modified and without change handlers.
    void SetPositionQuietly(int position);
    // The same for a new range and position together.
    void SetRangeAndPositionQuietly(int minimum, int maximum, int position);
    // Used by TkvValue, whose slider is registered from its construction on.
    void SetLoading(bool loading) { loading_ = loading; }
    void RegisterNow() { RegisterRemanent(this); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    // Page Up adds the large step and Page Down subtracts it (Qt's scroll bar does the reverse).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PositionChanged();

    std::function<void()> onChange_;
    bool quiet_ = false;
};

}  // namespace camvex
