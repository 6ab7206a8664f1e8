// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the conversion run shows in the main window: the two gauges, the size and current-file labels
// (the full paths as hints), the log page, the preview, the Convert and Cancel actions and the restart
// timer; and the message pump through which Cancel, closing and the timer reach the window mid-run.

#include "conversion/ConversionView.h"

namespace camvex {

class TcamvexAVIForm;

class FormConversionView : public ConversionView {
public:
    explicit FormConversionView(TcamvexAVIForm& form) : form_(form) {}

    void SetGaugeMax(RunGauge gauge, int maximum) override;
    void SetGaugeValue(RunGauge gauge, int value) override;
    void RepaintGauge(RunGauge gauge) override;
    void SetLabelCaption(RunLabel label, const std::string& caption) override;
    void SetLabelHint(RunLabel label, const std::string& hint) override;
    void AppendLogLine(const std::string& line) override;
    void DrawPreview(const Bitmap& frame) override;
    void ProcessMessages() override;
    void SetConvertEnabled(bool enabled) override;
    void SetCancelEnabled(bool enabled) override;
    void ArmRestartTimer(std::int64_t intervalMs) override;

private:
    TcamvexAVIForm& form_;
};

}  // namespace camvex
