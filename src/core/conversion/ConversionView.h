// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a conversion run shows and whom it lets breathe: the window implements this with its
// gauges, labels, log page, preview and message loop; the command line with a progress line.

#include <cstdint>
#include <string>

namespace camvex {

class Bitmap;

enum class RunGauge { Scene, File };  // frames of the current file; files of the run
enum class RunLabel { SourceSize, DestSize, CurrentSource, CurrentDestination };

// What became of one listed scene file; told to the view when the file's turn ends (in one-AVI-
// per-day mode when its folder's AVI is complete, so "converted" is only said of finished video).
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

class ConversionView {
public:
    virtual ~ConversionView() = default;

    virtual void SetGaugeMax(RunGauge gauge, int maximum) = 0;
    virtual void SetGaugeValue(RunGauge gauge, int value) = 0;
    // Shows the gauge's value now: messages are handled only once per source frame.
    virtual void RepaintGauge(RunGauge gauge) = 0;
    virtual void SetLabelCaption(RunLabel label, const std::string& caption) = 0;
    virtual void SetLabelHint(RunLabel label, const std::string& hint) = 0;
    // One line for the log page (a failure is two: the source path, then the message).
    virtual void AppendLogLine(const std::string& line) = 0;
    // Draws the last written frame stretched over the preview area.
    virtual void DrawPreview(const Bitmap& frame) = 0;
    // Handles all pending messages once: Cancel, closing and the restart timer are seen here.
    virtual void ProcessMessages() = 0;
    virtual void SetConvertEnabled(bool enabled) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    // Arms the restart timer: the run is to start again after intervalMs.
    virtual void ArmRestartTimer(std::int64_t intervalMs) = 0;
    // Optional: the turn of one listed file has ended.
    virtual void FileFinished(const FileOutcome& /*outcome*/) {}
};

}  // namespace camvex
