// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvValue.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "TkvScrollBar.h"
#include "persisted/RemanentRegistry.h"

namespace camvex {

TkvValue::TkvValue(QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setAccessibleName(caption);
    MarkComponentOwner(this);
    // The initial size is 150 by 60; the layouts place the frame, label and slider inside it.
    resize(150, 60);
    // The parts cover the whole control; it never paints a background of its own.
    setAttribute(Qt::WA_NoSystemBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new QGroupBox(caption, this);
    outer->addWidget(frame_);
    auto* inner = new QVBoxLayout(frame_);
    label_ = new QLabel(frame_);
    label_->setAlignment(Qt::AlignCenter);
    inner->addWidget(label_);
    // The slider is named "ScrollBar", so its stored key is "<form>.<value name>.ScrollBar".
    slider_ = new TkvScrollBar(frame_, QStringLiteral("ScrollBar"), Qt::Horizontal);
    // Leaving the loading state and registering now puts the slider in the remanent registry from
    // construction on, without waiting for a load.
    slider_->SetLoading(false);
    slider_->SetRemanent(true);
    slider_->RegisterNow();
    // Sets the default range 0..100 and position 50 quietly, so construction marks nothing
    // modified and runs no handler.
    slider_->SetRangeAndPositionQuietly(valueMin_, valueMax_, value_);
    slider_->setSingleStep(1);
    slider_->setPageStep(10);
    // Every slider position change reaches SliderChanged, which keeps Value and the label in step.
    slider_->SetOnChange([this] { SliderChanged(); });
    // A screen reader names the slider after the value it sets.
    slider_->setAccessibleName(caption);
    inner->addWidget(slider_);
    inner->addStretch();
    // With the empty default unit, the label first reads "50 ", including the trailing space.
    RefreshLabel();
}

TkvValue::~TkvValue() {
    // While the whole owner chain still stands.
    RunReportingErrors([this] { slider_->WritePendingValue(); });
}

void TkvValue::SetCaption(const QString& caption) {
    caption_ = caption;
    frame_->setTitle(caption);
    setAccessibleName(caption);
    slider_->setAccessibleName(caption);
}

Qt::Alignment TkvValue::CaptionAlignment() const { return frame_->alignment(); }

void TkvValue::SetCaptionAlignment(Qt::Alignment alignment) { frame_->setAlignment(alignment); }

void TkvValue::SetValueMin(int value) {
    // After loading, with the range 0..100, SetValueMin(100) is ignored and 99 is accepted. The
    // slider's range changes only at the next load.
    if (loading_ || value < valueMax_) valueMin_ = value;
}

void TkvValue::SetValueMax(int value) {
    if (loading_ || value > valueMin_) valueMax_ = value;
}

void TkvValue::SetValue(int value) {
    if (value == value_) return;
    value_ = value;
    if (loading_) return;
    // Example: slider at 50, range 0..100, SetValue(150). The slider moves to 100, and
    // SliderChanged sets Value to 100 and fires OnValueChange before the label is refreshed.
    slider_->setValue(value);  // clamps; a move comes back through SliderChanged
    RefreshLabel();
}

int TkvValue::ValueChangeSmall() const { return slider_->singleStep(); }
void TkvValue::SetValueChangeSmall(int step) { slider_->setSingleStep(step); }
int TkvValue::ValueChangeLarge() const { return slider_->pageStep(); }
void TkvValue::SetValueChangeLarge(int step) { slider_->setPageStep(step); }

void TkvValue::SetValueUnit(const QString& unit) {
    valueUnit_ = unit;
    RefreshLabel();
}

void TkvValue::SetRemanent(bool value) {
    remanent_ = value;
    slider_->SetRemanent(value);
    // Turning Remanent on registers the slider at once.
    if (value) slider_->RegisterNow();
}

QString TkvValue::DisplayText() const { return label_->text(); }

void TkvValue::Loaded() {
    loading_ = false;
    // std::clamp needs its low bound at most its high bound. The max() keeps that true even if a
    // larger ValueMin was set while loading: with min 10 and max 5, clamp(value, 10, 10) gives 10.
    // The quiet call marks nothing modified, so the handler and signal are fired explicitly below.
    slider_->SetRangeAndPositionQuietly(valueMin_, valueMax_,
                                        std::clamp(value_, valueMin_, std::max(valueMin_, valueMax_)));
    if (onValueChange_) onValueChange_(*this);
    emit valueChanged(value_);
    RefreshLabel();
}

void TkvValue::SliderChanged() {
    const int position = slider_->value();
    // The handler and signal fire even when the position equals Value. While loading, the label is
    // not refreshed.
    if (position != value_) {
        value_ = position;
        if (!loading_) RefreshLabel();
    }
    if (onValueChange_) onValueChange_(*this);
    emit valueChanged(value_);
}

void TkvValue::RefreshLabel() {
    // Value 10 with unit "fps" gives "10 fps". OnGetValueDisplay may replace the text before it is
    // shown.
    QString text = QString::number(value_) + QLatin1Char(' ') + valueUnit_;
    if (onGetValueDisplay_) onGetValueDisplay_(*this, text);
    label_->setText(text);
}

void TkvValue::ShowEnabledColours() {
    const QColor colour = isEnabled() ? QColor(Qt::black) : QColor(128, 128, 128);
    for (QWidget* part : {static_cast<QWidget*>(frame_), static_cast<QWidget*>(label_)}) {
        QPalette palette = part->palette();
        palette.setColor(QPalette::WindowText, colour);
        // The disabled colour group is set as well, so Qt's own disabled colour cannot override
        // grey (128,128,128) or black.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
        part->setPalette(palette);
    }
}

void TkvValue::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handler runs first. Then each enable or disable recolours the frame text and the
    // label.
    if (event->type() == QEvent::EnabledChange) ShowEnabledColours();
}

}  // namespace camvex
