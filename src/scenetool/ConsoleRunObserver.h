// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion run seen on a console: a live progress line when stderr is a terminal (how far
// the whole run is, how fast it goes, when it will end), plain lines per file otherwise, failures on
// stderr as the log page's two lines, and Ctrl+C as Cancel.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <stop_token>
#include <string>

#include "conversion/RunObserver.h"

namespace scenetool {

// Set by the SIGINT handler; the observer turns it into a stop of the run at its next event.
std::atomic<bool>& InterruptRequested();
void InstallInterruptHandler();

// A file's line as a run without a terminal writes it: "[K/N] converted SOURCE -> AVI (F frames
// written)" and the like, without its line end.
[[nodiscard]] std::string PerFileLine(const camvex::FileOutcome& outcome);

class ConsoleRunObserver : public camvex::RunObserver {
public:
    // Per-file lines go to `lines` (stdout, or stderr when stdout carries JSON).
    ConsoleRunObserver(std::ostream& lines, bool terminal);

    // The token the run is executed with: Ctrl+C stops it.
    [[nodiscard]] std::stop_token StopToken() const { return stop_.get_token(); }
    // A worker of `convert --jobs`: the progress goes to `records` as ProgressRecord lines for the
    // run that started it (where the worker is, and on a terminal what to show), instead of a line on
    // the terminal.
    void SendProgressTo(std::ostream& records) { records_ = &records; }

    void Listing(const std::string& folder) override;
    void RunStarted(int files, std::int64_t bytes) override;
    void FileStarted(int index, const std::string& source) override;
    void AviChosen(const std::string& destination) override;
    void FrameWritten(const camvex::RunProgress& progress) override;
    void Failure(const std::string& source, const std::string& message) override;
    void FileFinished(const camvex::FileOutcome& outcome) override;
    void RunFinished(const camvex::RunSummary& summary, std::int64_t restartMs) override;

    // Bytes of scene data converted and of compressed frames written by the last run.
    [[nodiscard]] std::int64_t SourceBytes() const { return progress_.sourceBytes; }
    [[nodiscard]] std::int64_t DestBytes() const { return progress_.destBytes; }
    // The restart the last run armed (0: none); reading it disarms.
    [[nodiscard]] std::int64_t TakeRestartIntervalMs();
    // Removes the progress line before other output follows it.
    void ClearProgress();

private:
    void SeeInterrupt();
    void RefreshProgress();
    // How far the whole run is, by the bytes of the listed scene archives (by files when all are empty).
    [[nodiscard]] double RunFraction();

    std::ostream& lines_;
    bool terminal_;
    std::stop_source stop_;
    camvex::RunProgress progress_;
    std::int64_t lastRefreshMs_ = 0;
    std::size_t progressWidth_ = 0;  // columns of the progress line on the terminal now
    std::int64_t runStartMs_ = 0;
    std::int64_t finishedBytes_ = 0;  // of the files whose turn has ended
    std::string currentPath_;
    std::string currentDestination_;
    std::int64_t currentBytes_ = 0;
    bool currentFinished_ = false;
    std::int64_t restartIntervalMs_ = 0;
    std::ostream* records_ = nullptr;
};

}  // namespace scenetool
