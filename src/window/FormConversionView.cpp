// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormConversionView.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "PreviewArea.h"
#include "TcamvexAVIForm.h"
#include "TkvAction.h"
#include "TkvLabel.h"
#include "TkvSkinGauge.h"

namespace camvex {
namespace {

// Any value other than Scene selects the file gauge.
TkvSkinGauge* Gauge(const TcamvexAVIForm& form, RunGauge gauge) {
    return gauge == RunGauge::Scene ? form.SceneGauge : form.FileGauge;
}

TkvLabel* Label(const TcamvexAVIForm& form, RunLabel label) {
    switch (label) {
        case RunLabel::SourceSize:
            return form.SourceSizeLabel;
        case RunLabel::DestSize:
            return form.DestSizeLabel;
        case RunLabel::CurrentSource:
            return form.CurrentSourceLabel;
        case RunLabel::CurrentDestination:
            return form.CurrentDestinationLabel;
    }
    // Reached only for a value outside the four named labels; such a value updates the source-size
    // label.
    return form.SourceSizeLabel;
}

}  // namespace

void FormConversionView::SetGaugeMax(RunGauge gauge, int maximum) {
    Gauge(form_, gauge)->setMaximum(maximum);
}

void FormConversionView::SetGaugeValue(RunGauge gauge, int value) { Gauge(form_, gauge)->setValue(value); }

void FormConversionView::RepaintGauge(RunGauge gauge) { Gauge(form_, gauge)->repaint(); }

void FormConversionView::SetLabelCaption(RunLabel label, const std::string& caption) {
    TkvLabel* target = Label(form_, label);
    target->SetCaption(QString::fromStdString(caption));
    // Resizes the label to fit the new caption, so a longer path is not clipped and a shorter one
    // leaves no gap.
    target->adjustSize();
}

void FormConversionView::SetLabelHint(RunLabel label, const std::string& hint) {
    Label(form_, label)->setToolTip(QString::fromStdString(hint));
}

void FormConversionView::AppendLogLine(const std::string& line) {
    form_.AppendLog(QString::fromStdString(line));
}

void FormConversionView::DrawPreview(const Bitmap& frame) { form_.PreviewPaintBox->DrawFrame(frame); }

// Runs the pending events on the calling thread. This is how Cancel, closing the window and the
// restart timer are handled mid-run: their handlers run inside this call.
void FormConversionView::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void FormConversionView::SetConvertEnabled(bool enabled) { form_.ConvertAction->setEnabled(enabled); }

void FormConversionView::SetCancelEnabled(bool enabled) { form_.CancelConvertAction->setEnabled(enabled); }

void FormConversionView::ArmRestartTimer(std::int64_t intervalMs) {
    // QTimer takes an int interval, so the value is clamped to [0, INT_MAX]. A negative interval
    // becomes 0, which fires on the next pass of the event loop. 3,000,000,000 becomes
    // 2,147,483,647, about 24.8 days.
    const auto clamped = std::clamp<std::int64_t>(intervalMs, 0, std::numeric_limits<int>::max());
    form_.RestartTimer->setInterval(static_cast<int>(clamped));
    form_.RestartTimer->start();
}

}  // namespace camvex
