// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion run's settings, read from the main window's controls at every use, so a change made
// while the run handles messages takes effect at once.

#include "conversion/ConversionSettings.h"

namespace camvex {

class TcamvexAVIForm;

class FormConversionSettings : public ConversionSettings {
public:
    explicit FormConversionSettings(const TcamvexAVIForm& form) : form_(form) {}

    [[nodiscard]] TCompressor* Compressor() const override;
    [[nodiscard]] int QualityPercent() const override;
    [[nodiscard]] int FrameRate() const override;
    [[nodiscard]] std::string SourceDir() const override;
    [[nodiscard]] std::string DestDir() const override;
    [[nodiscard]] bool SkipExisting() const override;
    [[nodiscard]] bool OneAviPerDay() const override;
    [[nodiscard]] bool UseTimeStamp() const override;
    [[nodiscard]] int CpuPauseMs() const override;
    [[nodiscard]] bool Realtime() const override;
    [[nodiscard]] bool Preview() const override;
    [[nodiscard]] bool AutoRestart() const override;
    [[nodiscard]] int RestartPauseMinutes() const override;

private:
    const TcamvexAVIForm& form_;
};

}  // namespace camvex
