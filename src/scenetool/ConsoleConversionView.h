// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion run's view on a console: a live progress line when stderr is a terminal (how far
// the whole run is, how fast it goes, when it will end), plain lines per file otherwise, failures on stderr
// as the log page's two lines, and Ctrl+C as Cancel.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "conversion/ConversionView.h"

namespace camvex {
class ConversionRun;
}

namespace scenetool {

// Set by the SIGINT handler; the view turns it into a cancel at the next message pump.
std::atomic<bool>& InterruptRequested();
void InstallInterruptHandler();

class ConsoleConversionView : public camvex::ConversionView {
public:
    // Per-file lines go to `lines` (stdout, or stderr when stdout carries JSON).
    ConsoleConversionView(std::ostream& lines, bool terminal);

    void Attach(camvex::ConversionRun& run) { run_ = &run; }
    // A worker of `convert --jobs`: the progress goes to `records` as ProgressRecord lines for the
    // run that started it (where the worker is, and on a terminal what to show), instead of a line on
    // the terminal.
    void SendProgressTo(std::ostream& records) { records_ = &records; }

    void SetGaugeMax(camvex::RunGauge, int) override {}
    void SetGaugeValue(camvex::RunGauge, int) override {}
    void RepaintGauge(camvex::RunGauge) override { RefreshProgress(); }
    void SetLabelCaption(camvex::RunLabel, const std::string&) override {}
    void SetLabelHint(camvex::RunLabel, const std::string&) override {}
    void AppendLogLine(const std::string& line) override;
    void DrawPreview(const camvex::Bitmap&) override {}
    void ProcessMessages() override;
    // The run disables Convert as it starts: the progress figures start again.
    void SetConvertEnabled(bool enabled) override;
    void SetCancelEnabled(bool) override {}
    void ArmRestartTimer(std::int64_t intervalMs) override { restartIntervalMs_ = intervalMs; }
    void FileFinished(const camvex::FileOutcome& outcome) override;

    // The restart the last run armed (0: none); reading it disarms.
    [[nodiscard]] std::int64_t TakeRestartIntervalMs();
    // Removes the progress line before other output follows it.
    void ClearProgress();

private:
    void RefreshProgress();
    // How far the whole run is, by the bytes of the listed scene archives (by files when all are empty).
    [[nodiscard]] double RunFraction();

    std::ostream& lines_;
    bool terminal_;
    camvex::ConversionRun* run_ = nullptr;
    std::int64_t lastRefreshMs_ = 0;
    std::size_t progressWidth_ = 0;  // columns of the progress line on the terminal now
    std::int64_t runStartMs_ = 0;
    std::int64_t finishedBytes_ = 0;  // of the files whose turn has ended
    std::string currentPath_;
    std::int64_t currentBytes_ = 0;
    bool currentFinished_ = false;
    std::int64_t restartIntervalMs_ = 0;
    std::ostream* records_ = nullptr;
};

}  // namespace scenetool
