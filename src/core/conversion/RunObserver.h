// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a conversion run tells whoever watches it, in the run's own terms: the window turns the
// events into gauges, labels, log lines and a preview; the command line into a progress line,
// per-file lines and a summary. The events come on the thread that executes the run, in order; an
// observer that shows them elsewhere (the window's GUI thread) moves them there itself.

#include <cstdint>
#include <string>
#include <vector>

namespace camvex {

class Bitmap;

// What became of one listed scene file; told when the file's turn ends (in one-AVI-per-day mode
// when its folder's AVI is complete, so "converted" is only said of finished video).
struct FileOutcome {
    // NoFrames: nothing written, no AVI from it. BeingWritten: another live run is writing its
    // AVI, so this run left it alone.
    enum class Status { Converted, Skipped, Failed, Cancelled, NoFrames, BeingWritten };
    int index = 0;  // in the sorted list
    int fileCount = 0;
    std::string sourcePath;
    std::string destinationPath;  // empty for a skipped file
    Status status = Status::Converted;
    std::int64_t framesWritten = 0;
    // Its AVI existed but was older than the archive: the recording changed, so it was converted again.
    bool convertedAgain = false;
};

// What one run did.
struct RunSummary {
    struct Failure {
        std::string source;
        std::string message;
    };
    int files = 0;      // listed scene files
    int converted = 0;  // converted without a failure, into an AVI that is complete
    int skipped = 0;
    int noFrames = 0;      // archives without a frame to write: no AVI from them
    int beingWritten = 0;  // left to another live run that is writing their AVI
    std::int64_t framesWritten = 0;
    bool cancelled = false;
    std::vector<Failure> failures;
    std::vector<std::string> outputs;  // AVI files completed and kept
};

// Where the run is.
struct RunProgress {
    int fileIndex = 0;  // the current file's position in the sorted list
    int fileCount = 0;
    std::int32_t frame = 0;          // the source frame being converted
    std::int32_t frames = 0;         // of the current file; 0 before they are known
    std::int64_t listedBytes = 0;    // all listed scene data files together
    std::int64_t sourceBytes = 0;    // scene data files converted so far
    std::int64_t destBytes = 0;      // compressed frames written so far
    std::int64_t framesWritten = 0;  // frames written so far, repetitions included
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The listing enters a folder of the source tree (for a long listing to show how far it is).
    virtual void Listing(const std::string& folder) = 0;
    // The tree is listed: `files` scene archives of `bytes` bytes together are the run's work.
    virtual void RunStarted(int files, std::int64_t bytes) = 0;
    // The turn of a listed file begins (every file, skipped ones included).
    virtual void FileStarted(int index, const std::string& source) = 0;
    // The current file is converted, into this AVI (not said of a file that is skipped).
    virtual void AviChosen(const std::string& destination) = 0;
    // Sent when a file's frames are known, before and after every source frame, every 100 ms while
    // one frame is written many times, and when a file's data counts as read: an observer that
    // shows it keeps its own pace.
    virtual void FrameWritten(const RunProgress& progress) = 0;
    // A failure, for the log: the source file (or folder) and the message.
    virtual void Failure(const std::string& source, const std::string& message) = 0;
    virtual void FileFinished(const FileOutcome& outcome) = 0;
    // The run has ended (normally, cancelled or after a logged failure); restartMs >= 0: the next
    // run is to start after that pause, -1: none. Not sent when the run leaves by an exception.
    virtual void RunFinished(const RunSummary& summary, std::int64_t restartMs) = 0;
};

// Who shows the written frames (the window's preview; the command line has none): given the last
// written frame after every source frame while the preview is on. The frame is valid only during
// the call.
class FramePreview {
public:
    virtual ~FramePreview() = default;
    virtual void Preview(const Bitmap& frame) = 0;
};

}  // namespace camvex
