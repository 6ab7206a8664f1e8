// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's side of a run, on the run's worker thread: it keeps what the window is to show
// (RunDisplay) and hands it to the GUI thread through a RunMailbox, at most ten times a second, and
// the preview, scaled to the preview area here, at most four times a second. Failures and the end
// of the run are handed over at once, in order. It never touches a widget itself.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "conversion/RunObserver.h"

namespace camvex {

// What the window shows of a run at one moment.
struct RunDisplay {
    QString listingFolder;  // the folder being listed, before the files are known
    int files = -1;         // listed scene files; -1 while listing
    int fileIndex = -1;     // the current file; -1 before the first
    QString source;
    QString destination;       // the AVI of the last converted file; empty before the first
    bool framesKnown = false;  // the current file's frames are counted (not for a skipped file)
    RunProgress progress;
};

// What the run has handed over since the GUI thread last looked.
struct RunHandover {
    std::optional<RunDisplay> display;      // the latest only
    QImage preview;                         // the latest only
    std::vector<QString> logLines;          // in order: two per failure
    bool failed = false;                    // a failure cancels the window's run
    std::optional<std::int64_t> restartMs;  // the run has finished (-1: no restart)
    std::optional<RunSummary> summary;      // what the finished run did
    bool returned = false;                  // the worker has returned
};

// The hand-over between the run's thread and the GUI thread: the run's side changes the pending
// RunHandover under a lock and queues a call of the receiver's TakeRunEvents(), which takes all
// that is pending at once. The lock is the one synchronisation between the two threads.
class RunMailbox {
public:
    explicit RunMailbox(QObject& receiver) : receiver_(receiver) {}

    template <typename Change>
    void Post(Change change) {
        {
            const std::lock_guard lock(mutex_);
            change(pending_);
        }
        QMetaObject::invokeMethod(&receiver_, "TakeRunEvents", Qt::QueuedConnection);
    }
    [[nodiscard]] RunHandover Take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(pending_, RunHandover{});
    }

private:
    QObject& receiver_;
    std::mutex mutex_;
    RunHandover pending_;
};

class FormRunObserver : public RunObserver, public FramePreview {
public:
    static constexpr std::int64_t kDisplayIntervalMs = 100;
    static constexpr std::int64_t kPreviewIntervalMs = 250;

    // `previewSize` is the preview area's size when the run began.
    FormRunObserver(RunMailbox& mailbox, QSize previewSize);

    void Listing(const std::string& folder) override;
    void RunStarted(int files, std::int64_t bytes) override;
    void FileStarted(int index, const std::string& source) override;
    void AviChosen(const std::string& destination) override;
    void FrameWritten(const RunProgress& progress) override;
    void Failure(const std::string& source, const std::string& message) override;
    void FileFinished(const FileOutcome& outcome) override;
    void RunFinished(const RunSummary& summary, std::int64_t restartMs) override;
    void Preview(const Bitmap& frame) override;

private:
    // Hands the display over when the last hand-over is long enough ago, or now when `force`.
    void SendDisplay(bool force);
    void SendPreview(bool force);

    RunMailbox& mailbox_;
    QSize previewSize_;
    RunDisplay display_;
    std::int64_t displaySentMs_ = 0;
    QImage preview_;
    bool previewSent_ = true;
    std::int64_t previewSentMs_ = 0;
};

// The frame stretched over `size`, as the preview area shows it.
[[nodiscard]] QImage PreviewPicture(const Bitmap& frame, QSize size);

}  // namespace camvex
