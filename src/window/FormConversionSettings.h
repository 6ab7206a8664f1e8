// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings of one run of the main window, copied from its controls when Convert is pressed: a
// folder typed or a codec picked during the run changes nothing of it. The preview and the pause
// after every frame are the exceptions the user may change during a run; the window keeps them in
// LiveRunSettings, which the run reads at every frame.

#include <atomic>
#include <string>

#include "conversion/ConversionSettings.h"

namespace camvex {

class TcamvexAVIForm;

// Written by the GUI thread whenever the control changes, read by the run's thread.
struct LiveRunSettings {
    std::atomic<bool> preview{true};
    std::atomic<int> cpuPauseMs{0};
};

class FormConversionSettings : public ConversionSettings {
public:
    // Reads every control; on the GUI thread.
    FormConversionSettings(const TcamvexAVIForm& form, const LiveRunSettings& live);

    [[nodiscard]] TCompressor* Compressor() const override { return compressor_; }
    [[nodiscard]] int QualityPercent() const override { return qualityPercent_; }
    [[nodiscard]] int FrameRate() const override { return frameRate_; }
    [[nodiscard]] std::string SourceDir() const override { return sourceDir_; }
    [[nodiscard]] std::string DestDir() const override { return destDir_; }
    [[nodiscard]] bool SkipExisting() const override { return skipExisting_; }
    [[nodiscard]] bool OneAviPerDay() const override { return oneAviPerDay_; }
    [[nodiscard]] bool UseTimeStamp() const override { return useTimeStamp_; }
    [[nodiscard]] int CpuPauseMs() const override { return live_.cpuPauseMs.load(std::memory_order_relaxed); }
    [[nodiscard]] bool Realtime() const override { return realtime_; }
    [[nodiscard]] bool Preview() const override { return live_.preview.load(std::memory_order_relaxed); }
    [[nodiscard]] bool AutoRestart() const override { return autoRestart_; }
    [[nodiscard]] int RestartPauseMinutes() const override { return restartPauseMinutes_; }

private:
    const LiveRunSettings& live_;
    TCompressor* compressor_ = nullptr;
    int qualityPercent_ = 0;
    int frameRate_ = 0;
    std::string sourceDir_;
    std::string destDir_;
    bool skipExisting_ = false;
    bool oneAviPerDay_ = false;
    bool useTimeStamp_ = false;
    bool realtime_ = false;
    bool autoRestart_ = false;
    int restartPauseMinutes_ = 0;
};

}  // namespace camvex
