// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleRunObserver.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "JobProtocol.h"
#include "ProgressLine.h"
#include "base/Clock.h"
#include "base/FileSize.h"
#include "conversion/PathListing.h"

namespace scenetool {
namespace {

using camvex::FileBytes;
using camvex::NowMs;

// The handler only stores into the atomic flag. SeeInterrupt turns it into a stop request at the
// observer's next event.
extern "C" void OnInterrupt(int) { InterruptRequested().store(true); }

}  // namespace

// A function-local static exists before its first use, so the handler and the observer share one
// flag whatever order the files are initialized in.
std::atomic<bool>& InterruptRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

// Clears an earlier request first; otherwise an old Ctrl+C would stop the new run at its first
// event. SIGTERM is handled like SIGINT.
void InstallInterruptHandler() {
    InterruptRequested().store(false);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // A closed terminal ends the run as Ctrl+C does: no partial AVI stays behind.
    std::signal(SIGHUP, OnInterrupt);
}

ConsoleRunObserver::ConsoleRunObserver(std::ostream& lines, bool terminal)
    : lines_(lines), terminal_(terminal) {}

// The request reaches the run through the token StopToken handed out. Calling request_stop again
// after a stop has no further effect, so polling at every event is harmless.
void ConsoleRunObserver::SeeInterrupt() {
    if (InterruptRequested().load()) stop_.request_stop();
}

// Polling during listing lets Ctrl+C stop the run before its first file.
void ConsoleRunObserver::Listing(const std::string& /*folder*/) { SeeInterrupt(); }

// Resets progress_ to its defaults and keeps only the file count and listed bytes. A zero
// lastRefreshMs_ lets the first refresh draw at once.
void ConsoleRunObserver::RunStarted(int files, std::int64_t bytes) {
    SeeInterrupt();
    progress_ = camvex::RunProgress{};
    progress_.fileCount = files;
    progress_.listedBytes = bytes;
    runStartMs_ = NowMs();
    lastRefreshMs_ = 0;
    finishedBytes_ = 0;
    currentPath_.clear();
    currentDestination_.clear();
    currentBytes_ = 0;
    currentFinished_ = false;
}

// The frame counters restart at 0, so the new file's fraction starts at 0. Its size is read once
// here. The destination stays empty until AviChosen names it.
void ConsoleRunObserver::FileStarted(int index, const std::string& source) {
    SeeInterrupt();
    progress_.fileIndex = index;
    progress_.frame = 0;
    progress_.frames = 0;
    currentPath_ = source;
    currentDestination_.clear();
    currentBytes_ = FileBytes(source);
    currentFinished_ = false;
    RefreshProgress();
}

// From now on the line shows "SOURCE -> AVI" as file name parts.
void ConsoleRunObserver::AviChosen(const std::string& destination) {
    currentDestination_ = destination;
    RefreshProgress();
}

// Replaces all of progress_ with the run's figures, not just the frame counters.
void ConsoleRunObserver::FrameWritten(const camvex::RunProgress& progress) {
    SeeInterrupt();
    progress_ = progress;
    RefreshProgress();
}

// In worker mode the source and the message are each split at line ends, and every piece becomes a
// LogRecord tagged with the source: a message "x\ny" gives the records SOURCE, "x" and "y".
// Otherwise the progress line is cleared and both go to stderr as two lines.
void ConsoleRunObserver::Failure(const std::string& source, const std::string& message) {
    if (records_ != nullptr) {
        // One record per line: a line end inside a message must not end the record.
        for (const std::string& text : {source, message}) {
            std::size_t start = 0;
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                *records_ << LogRecord(source, text.substr(start, end - start));
            *records_ << LogRecord(source, text.substr(start));
        }
        *records_ << std::flush;
        return;
    }
    ClearProgress();
    std::cerr << source << "\n" << message << "\n" << std::flush;
}

// A negative restart is clamped to 0, which TakeRestartIntervalMs reports as no restart.
void ConsoleRunObserver::RunFinished(const camvex::RunSummary& summary, std::int64_t restartMs) {
    progress_.framesWritten = summary.framesWritten;
    restartIntervalMs_ = std::max<std::int64_t>(restartMs, 0);
}

// By bytes: with 300 listed, 100 finished and the current 200-byte file at frame 5 of 10, the
// result is (100 + 0.5 × 200) / 300 ≈ 0.67. A finished current file adds 0 because its bytes are
// already in finishedBytes_. By files: index 1 of 4 at half gives 0.375.
double ConsoleRunObserver::RunFraction() {
    const double frameFraction =
        progress_.frames > 0 ? static_cast<double>(progress_.frame) / progress_.frames : 0.0;
    if (progress_.listedBytes > 0) {
        const double current = currentFinished_ ? 0.0 : frameFraction * static_cast<double>(currentBytes_);
        return (static_cast<double>(finishedBytes_) + current) / static_cast<double>(progress_.listedBytes);
    }
    // With no files the fraction stays 0 instead of dividing by zero.
    if (progress_.fileCount <= 0) return 0.0;
    return (progress_.fileIndex + (currentFinished_ ? 1.0 : frameFraction)) / progress_.fileCount;
}

// Draws at most once per kProgressRefreshIntervalMs, and only on a terminal or in worker mode.
void ConsoleRunObserver::RefreshProgress() {
    // Before the first file is known there is nothing to say yet.
    if ((!terminal_ && records_ == nullptr) || currentPath_.empty()) return;
    const std::int64_t now = NowMs();
    if (now - lastRefreshMs_ < kProgressRefreshIntervalMs) return;
    lastRefreshMs_ = now;
    // Progress is sent as bytes done (fraction × listed bytes); with listedBytes 0 this is always
    // 0.
    if (records_ != nullptr) {
        *records_ << ProgressRecord({RunFraction() * static_cast<double>(progress_.listedBytes),
                                     progress_.listedBytes, progress_.framesWritten, progress_.sourceBytes,
                                     progress_.destBytes, currentPath_})
                  << std::flush;
        return;
    }
    std::string fileName = camvex::FileNamePart(currentPath_);
    if (!currentDestination_.empty()) fileName += " -> " + camvex::FileNamePart(currentDestination_);
    // The elapsed time counts from RunStarted.
    const ProgressFigures figures{RunFraction(),         now - runStartMs_,   progress_.framesWritten,
                                  progress_.sourceBytes, progress_.destBytes, fileName};
    DrawProgressLine(figures, progressWidth_);
}

void ConsoleRunObserver::ClearProgress() {
    if (terminal_) ClearProgressLine(progressWidth_);
}

void ConsoleRunObserver::FileFinished(const camvex::FileOutcome& outcome) {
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
    if (terminal_) {
        // The file's bytes join finishedBytes_: currentBytes_ when it is the current file,
        // otherwise read from disk, as for a file that never started.
        finishedBytes_ += outcome.sourcePath == currentPath_ ? currentBytes_ : FileBytes(outcome.sourcePath);
        // Marks the current file as done so RunFraction does not add its frames again.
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

// Reading resets the value to 0, so a restart armed by RunFinished is taken only once.
std::int64_t ConsoleRunObserver::TakeRestartIntervalMs() {
    const std::int64_t interval = restartIntervalMs_;
    restartIntervalMs_ = 0;
    return interval;
}

}  // namespace scenetool
