#include "ConsoleConversionView.h"

#include <chrono>
#include <csignal>
#include <iostream>

#include "conversion/ConversionRun.h"
#include "conversion/PathListing.h"

namespace scenetool {
namespace {

constexpr std::int64_t kRefreshIntervalMs = 100;  // at most ten progress lines a second

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

extern "C" void OnInterrupt(int) { InterruptRequested().store(true); }

}  // namespace

std::atomic<bool>& InterruptRequested() {
    static std::atomic<bool> requested{false};
    return requested;
}

void InstallInterruptHandler() {
    InterruptRequested().store(false);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

ConsoleConversionView::ConsoleConversionView(std::ostream& lines, bool terminal)
    : lines_(lines), terminal_(terminal) {}

void ConsoleConversionView::SetLabelCaption(camvex::RunLabel label, const std::string& caption) {
    if (label == camvex::RunLabel::SourceSize) sourceSizeCaption_ = caption;
    if (label == camvex::RunLabel::DestSize) destSizeCaption_ = caption;
}

void ConsoleConversionView::AppendLogLine(const std::string& line) {
    ClearProgress();
    std::cerr << line << "\n" << std::flush;
}

void ConsoleConversionView::ProcessMessages() {
    if (InterruptRequested().load() && run_ != nullptr && !run_->CancelRequested())
        run_->CancelConvertActionExecute();
    RefreshProgress(false);
}

void ConsoleConversionView::RefreshProgress(bool force) {
    if (!terminal_ || run_ == nullptr) return;
    const std::int64_t now = NowMs();
    if (!force && now - lastRefreshMs_ < kRefreshIntervalMs) return;
    lastRefreshMs_ = now;
    const auto& progress = run_->CurrentProgress();
    std::string line = "files " + std::to_string(progress.fileIndex + 1) + "/" +
                       std::to_string(progress.fileCount) + "  frames " +
                       std::to_string(progress.frameCount > 0 ? progress.frameIndex + 1 : 0) + "/" +
                       std::to_string(progress.frameCount) + "  read " + sourceSizeCaption_ + "  written " +
                       destSizeCaption_ + "  " + camvex::FileNamePart(progress.sourcePath);
    const std::size_t width = line.size();
    if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
    progressWidth_ = width;
    std::cerr << '\r' << line << std::flush;
}

void ConsoleConversionView::ClearProgress() {
    if (!terminal_ || progressWidth_ == 0) return;
    std::cerr << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
    progressWidth_ = 0;
}

void ConsoleConversionView::FileFinished(const camvex::FileOutcome& outcome) {
    if (terminal_) {
        RefreshProgress(true);
        return;
    }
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
    lines_ << std::flush;
}

std::int64_t ConsoleConversionView::TakeRestartIntervalMs() {
    const std::int64_t interval = restartIntervalMs_;
    restartIntervalMs_ = 0;
    return interval;
}

}  // namespace scenetool
