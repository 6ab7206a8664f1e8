// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleConversionView.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "JobProtocol.h"
#include "ProgressLine.h"
#include "conversion/ConversionRun.h"
#include "conversion/PathListing.h"
#include "general/Clock.h"
#include "general/FileSize.h"

namespace scenetool {
namespace {

using camvex::FileBytes;
using camvex::NowMs;

// The handler only stores into the atomic flag. The cancel itself happens later, in
// ProcessMessages, outside signal context.
extern "C" void OnInterrupt(int) { InterruptRequested().store(true); }

}  // namespace

// A function-local static exists before its first use, so the handler and the view share one flag
// whatever order the files are initialized in.
std::atomic<bool>& InterruptRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

// Clears a request left from an earlier run first; otherwise an old Ctrl+C would cancel the new
// run at its first message pump. SIGTERM is handled like SIGINT.
void InstallInterruptHandler() {
    InterruptRequested().store(false);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // A closed terminal ends the run as Ctrl+C does: no partial AVI stays behind.
    std::signal(SIGHUP, OnInterrupt);
}

ConsoleConversionView::ConsoleConversionView(std::ostream& lines, bool terminal)
    : lines_(lines), terminal_(terminal) {}

// In worker mode each line of the message becomes its own LogRecord tagged with the current
// source, so "a\nb" gives the records "a" and "b". Otherwise the progress line is cleared first so
// the log line does not land on top of it, and the message goes to stderr.
void ConsoleConversionView::AppendLogLine(const std::string& line) {
    if (records_ != nullptr) {
        // One record per line: a line end inside a message must not end the record.
        const std::string source = run_ != nullptr ? run_->CurrentProgress().sourcePath : std::string();
        std::size_t start = 0;
        for (std::size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1)
            *records_ << LogRecord(source, line.substr(start, end - start));
        *records_ << LogRecord(source, line.substr(start)) << std::flush;
        return;
    }
    ClearProgress();
    std::cerr << line << "\n" << std::flush;
}

// The run calls this as its message pump. A pending interrupt becomes one cancel; the
// CancelRequested check keeps later pumps from cancelling again while the flag stays set.
void ConsoleConversionView::ProcessMessages() {
    if (InterruptRequested().load() && run_ != nullptr && !run_->CancelRequested())
        run_->CancelConvertActionExecute();
    RefreshProgress();
}

// Only the disabling call acts: it marks the start of a run. The elapsed time, byte totals and
// current file are reset. A zero lastRefreshMs_ lets the first refresh draw at once.
void ConsoleConversionView::SetConvertEnabled(bool enabled) {
    if (enabled) return;
    runStartMs_ = NowMs();
    lastRefreshMs_ = 0;
    finishedBytes_ = 0;
    currentPath_.clear();
    currentBytes_ = 0;
    currentFinished_ = false;
}

// By bytes: with 300 listed, 100 finished and the current 200-byte file at frame 5 of 10, the
// result is (100 + 0.5 × 200) / 300 ≈ 0.67. Once the current file has finished, its bytes are
// already in finishedBytes_, so it adds 0 here. By files: file index 1 of 4 at half gives (1 +
// 0.5) / 4 = 0.375.
double ConsoleConversionView::RunFraction() {
    const auto& progress = run_->CurrentProgress();
    // The size of a new source is read once here, not at every refresh.
    if (progress.sourcePath != currentPath_) {
        currentPath_ = progress.sourcePath;
        currentBytes_ = FileBytes(currentPath_);
        currentFinished_ = false;
    }
    const double frameFraction =
        progress.frameCount > 0 ? static_cast<double>(progress.frameIndex) / progress.frameCount : 0.0;
    if (progress.listedBytes > 0) {
        const double current = currentFinished_ ? 0.0 : frameFraction * static_cast<double>(currentBytes_);
        return (static_cast<double>(finishedBytes_) + current) / static_cast<double>(progress.listedBytes);
    }
    // With no files listed the fraction stays 0 instead of dividing by zero.
    if (progress.fileCount <= 0) return 0.0;
    return (progress.fileIndex + (currentFinished_ ? 1.0 : frameFraction)) / progress.fileCount;
}

// Draws at most once per kProgressRefreshIntervalMs; calls within that interval return without
// output.
void ConsoleConversionView::RefreshProgress() {
    // Before the first file is known there is nothing to say yet.
    if ((!terminal_ && records_ == nullptr) || run_ == nullptr || run_->CurrentProgress().sourcePath.empty())
        return;
    const std::int64_t now = NowMs();
    if (now - lastRefreshMs_ < kProgressRefreshIntervalMs) return;
    lastRefreshMs_ = now;
    if (records_ != nullptr) {
        // Progress is sent as bytes done (fraction × listed bytes) rather than as a fraction; with
        // listedBytes 0 this is always 0.
        const auto& progress = run_->CurrentProgress();
        *records_ << ProgressRecord({RunFraction() * static_cast<double>(progress.listedBytes),
                                     progress.listedBytes, run_->Summary().framesWritten, run_->SourceSize(),
                                     run_->DestSize(), progress.sourcePath})
                  << std::flush;
        return;
    }
    // The elapsed time counts from the SetConvertEnabled(false) that started the run.
    const ProgressFigures figures{
        RunFraction(),      now - runStartMs_, run_->Summary().framesWritten,
        run_->SourceSize(), run_->DestSize(),  camvex::FileNamePart(run_->CurrentProgress().sourcePath)};
    DrawProgressLine(figures, progressWidth_);
}

void ConsoleConversionView::ClearProgress() {
    if (terminal_) ClearProgressLine(progressWidth_);
}

void ConsoleConversionView::FileFinished(const camvex::FileOutcome& outcome) {
    if (records_ != nullptr) {
        using Status = WorkerFileOutcome::Status;
        // Starts as Failed, so any status the switch does not name is reported as a failure.
        Status status = Status::Failed;
        switch (outcome.status) {
            case camvex::FileOutcome::Status::Converted:
                status = Status::Converted;
                break;
            case camvex::FileOutcome::Status::Skipped:
                status = Status::Skipped;
                break;
            case camvex::FileOutcome::Status::NoFrames:
                status = Status::NoFrames;
                break;
            case camvex::FileOutcome::Status::BeingWritten:
                status = Status::BeingWritten;
                break;
            case camvex::FileOutcome::Status::Failed:
                status = Status::Failed;
                break;
            case camvex::FileOutcome::Status::Cancelled:
                status = Status::Cancelled;
                break;
        }
        *records_ << OutcomeRecord({status, outcome.sourcePath,
                                    status == Status::Converted ? outcome.destinationPath : std::string()})
                  << std::flush;
    }
    // The file's bytes join finishedBytes_: currentBytes_ when it is the current file, otherwise
    // read from disk, as for a file that never became current.
    if (terminal_) {
        finishedBytes_ += outcome.sourcePath == currentPath_ ? currentBytes_ : FileBytes(outcome.sourcePath);
        // Marks the current file as done so RunFraction does not add its frames a second time.
        currentFinished_ = outcome.sourcePath == currentPath_;
        RefreshProgress();
        return;
    }
    // The index is zero-based, so index 2 of 5 prints "[3/5] ".
    std::string position(1, '[');
    position += std::to_string(outcome.index + 1);
    position += '/';
    position += std::to_string(outcome.fileCount);
    position += "] ";
    switch (outcome.status) {
        case camvex::FileOutcome::Status::Converted:
            lines_ << position
                   << (outcome.convertedAgain ? "converted again: the recording changed: " : "converted ")
                   << outcome.sourcePath << " -> " << outcome.destinationPath << " (" << outcome.framesWritten
                   << " frames written)\n";
            break;
        case camvex::FileOutcome::Status::Skipped:
            lines_ << position << "skipped " << outcome.sourcePath << " (its AVI exists)\n";
            break;
        case camvex::FileOutcome::Status::NoFrames:
            lines_ << position << "no frames, no AVI: " << outcome.sourcePath;
            if (!outcome.destinationPath.empty())
                lines_ << " (nothing from it in " << outcome.destinationPath << ")";
            lines_ << "\n";
            break;
        case camvex::FileOutcome::Status::BeingWritten:
            lines_ << position << "skipped " << outcome.sourcePath
                   << " (its AVI is being written by another run)\n";
            break;
        case camvex::FileOutcome::Status::Failed:
            lines_ << position << "failed " << outcome.sourcePath << "\n";
            break;
        case camvex::FileOutcome::Status::Cancelled:
            lines_ << position << "cancelled " << outcome.sourcePath << "\n";
            break;
    }
    // Flushed per file so a reader of a pipe sees each line as its file ends.
    lines_ << std::flush;
}

// Reading resets the value to 0, so each armed restart is taken only once.
std::int64_t ConsoleConversionView::TakeRestartIntervalMs() {
    const std::int64_t interval = restartIntervalMs_;
    restartIntervalMs_ = 0;
    return interval;
}

}  // namespace scenetool
