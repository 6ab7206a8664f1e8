// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A labelled numeric value: a frame showing Caption, a centred label showing the value ("10 fps"), and
// below it the slider, a TkvScrollBar named "ScrollBar" whose position persists under
// "<form>.<value name>.ScrollBar" in section "Integer". The main window uses four of them (frame rate,
// quality, CPU pause, restart pause) and reads Value in OnValueChange.
//
// Rules: while loading, Value only stores the number; FinishLoading gives the slider the range
// ValueMin..ValueMax and the clamped Value, fires OnValueChange and shows the label. Afterwards a new
// Value moves the slider (clamped); a slider move sets Value and fires OnValueChange. ValueMin takes a
// new number only while loading or below ValueMax (ValueMax likewise above ValueMin); the range takes
// effect at the next load. Remanent starts true and (un)registers the slider at once. Disabled, the
// frame text and the label turn grey (128,128,128).

#include <QWidget>
#include <functional>

#include "FrameworkComponent.h"

class QGroupBox;
class QLabel;

namespace camvex {

class TkvScrollBar;

class TkvValue : public QWidget, public FrameworkLoadable {
    Q_OBJECT
public:
    TkvValue(QWidget* parent, const QString& name, const QString& caption = {});
    ~TkvValue() override;

    [[nodiscard]] QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    [[nodiscard]] Qt::Alignment CaptionAlignment() const;
    void SetCaptionAlignment(Qt::Alignment alignment);

    [[nodiscard]] int ValueMin() const { return valueMin_; }
    void SetValueMin(int value);
    [[nodiscard]] int ValueMax() const { return valueMax_; }
    void SetValueMax(int value);
    [[nodiscard]] int Value() const { return value_; }
    void SetValue(int value);
    [[nodiscard]] int ValueChangeSmall() const;
    void SetValueChangeSmall(int step);
    [[nodiscard]] int ValueChangeLarge() const;
    void SetValueChangeLarge(int step);
    [[nodiscard]] QString ValueUnit() const { return valueUnit_; }
    void SetValueUnit(const QString& unit);

    [[nodiscard]] bool Remanent() const { return remanent_; }
    void SetRemanent(bool value);

    void SetOnValueChange(std::function<void(TkvValue&)> handler) { onValueChange_ = std::move(handler); }
    // May replace the shown text ("10 fps").
    void SetOnGetValueDisplay(std::function<void(TkvValue&, QString&)> handler) {
        onGetValueDisplay_ = std::move(handler);
    }

    [[nodiscard]] TkvScrollBar* ScrollBar() const { return slider_; }
    [[nodiscard]] QLabel* ValueLabel() const { return label_; }
    [[nodiscard]] QGroupBox* Frame() const { return frame_; }
    // The label's text.
    [[nodiscard]] QString DisplayText() const;

    void Loaded() override;
    [[nodiscard]] bool IsLoading() const override { return loading_; }

signals:
    void valueChanged(int value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SliderChanged();
    void RefreshLabel();
    void ShowEnabledColours();

    QGroupBox* frame_;
    QLabel* label_;
    TkvScrollBar* slider_;
    QString caption_;
    QString valueUnit_;
    int valueMin_ = 0;
    int valueMax_ = 100;
    int value_ = 50;
    bool remanent_ = true;
    bool loading_ = true;
    std::function<void(TkvValue&)> onValueChange_;
    std::function<void(TkvValue&, QString&)> onGetValueDisplay_;
};

}  // namespace camvex
