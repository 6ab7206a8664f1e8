// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion run: lists the scene archives below the source folder, decides for each whether
// and into which AVI file it is converted, reads, decodes, stamps, compresses and writes every
// frame, and tells a RunObserver how far it is and what failed. The window's Convert action (on a
// worker thread of its own) and `scenetool convert` both drive it; it runs on the caller's thread
// and stops, when asked through its stop token, after the current source frame.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "bitmap/Bitmap.h"
#include "conversion/BitmapScaler.h"
#include "conversion/FramePrefetcher.h"
#include "conversion/RunObserver.h"
#include "conversion/RunPlan.h"
#include "conversion/YuvOverlay.h"

namespace camvex {

class ConversionSettings;
class EvidenceOutput;
class OverlayCanvas;
class TimeFormatter;
class TCompressor;
class TJPEGImage;
class TSceneArchive;

class ConversionRun {
public:
    ConversionRun(const ConversionSettings& settings, RunObserver& observer, OverlayCanvas& canvas,
                  const TimeFormatter& timeFormatter);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // One whole run (the Convert action). Failures while converting a file are logged and cancel
    // the run (or, with KeepGoing, end only that file). Failures before any file is touched (no
    // codec, a codec that cannot be set up) leave the run at once as exceptions. A stop asked for
    // through `stop` (from any thread) is seen while listing, before every file and after every
    // source frame, and ends the run as Cancel does.
    void Execute(std::stop_token stop = {});

    // Where the preview goes while it is on; none by default.
    void ShowPreviewOn(FramePreview* preview) { preview_ = preview; }

    // Cancel from the run's own thread: asks the run to stop after the current source frame.
    void CancelConvertActionExecute();

    void SetCancelRequested(bool value) { cancelRequested_ = value; }
    [[nodiscard]] bool CancelRequested() const { return cancelRequested_; }
    // Bytes of scene data files converted, and of compressed frames written, in the current run.
    void SetSourceSize(std::int64_t value);
    void SetDestSize(std::int64_t value);
    [[nodiscard]] std::int64_t SourceSize() const { return sourceSize_; }
    [[nodiscard]] std::int64_t DestSize() const { return destSize_; }

    [[nodiscard]] const RunSummary& Summary() const { return summary_; }

    // How often the stop token is looked at while one source frame is written many times.
    static constexpr std::int64_t kMessagePumpIntervalMs = 100;

private:
    struct FileResult;
    struct GroupTurn;

    void ConvertAll(TCompressor& compressor);
    // One AVI's worth of listed files: one file, or in one-AVI-per-day mode the consecutive files
    // of one folder. The AVI is completed as soon as its last frame is written, so nothing that
    // happens afterwards (the next archive, a cancel) can take it away again.
    void ProcessGroup(TCompressor& compressor, const std::vector<std::string>& entries, int first, int end,
                      bool perDay);
    // Its steps: each that leaves the group alone reports it and returns false (true for a skip).
    bool ClaimGroupAvi(GroupTurn& group, bool perDay);
    bool SkippedAsUpToDate(GroupTurn& group);
    bool ReserveGroupAvi(TCompressor& compressor, GroupTurn& group);
    void ConvertGroupFiles(TCompressor& compressor, GroupTurn& group);
    // Writes the AVI's end, or discards it when a file failed, the group was cut short or nothing
    // was written.
    void CompleteGroupAvi(TCompressor& compressor, GroupTurn& group);
    void LeaveGroup(GroupTurn& group, FileOutcome::Status status);
    void FailGroup(GroupTurn& group, const std::string& message);
    FileResult ConvertListedFile(TCompressor& compressor, int index, const std::string& entry,
                                 const std::string& sourcePath);
    void ShowFile(int index, const std::string& entry);
    void ConvertFile(TCompressor& compressor, TSceneArchive& archive, TJPEGImage& image, FileResult& result);
    // Returns false when the file is to be abandoned (a failure with KeepGoing).
    bool WriteRepetitions(TCompressor& compressor, FramePrefetcher::Frame& frame, std::int32_t writes,
                          FileResult& result);
    void WriteOneFrame(TCompressor& compressor, FramePrefetcher::Frame& frame, std::int32_t writes,
                       std::int32_t writeIndex);
    void PrepareWorkBitmap(FramePrefetcher::Frame& frame, bool aviBegun, std::int32_t writes,
                           std::int32_t writeIndex);
    void Report(const std::vector<FileOutcome>& outcomes);
    void EndRun(TCompressor& compressor);
    void ClaimDestinations(const std::vector<std::string>& sortedEntries);
    [[nodiscard]] std::string SourcePathOf(const std::string& entry) const;
    [[nodiscard]] std::string GroupDestination(const std::string& entry, bool perDay) const;
    [[nodiscard]] AviAge AgeOf(const std::string& avi, const std::vector<FileOutcome>& sources) const;
    void LogFailure(const std::string& entry, const std::string& message);
    // A failure that is not a file's (an unreadable folder): logged, but the run goes on.
    void LogFailureAt(const std::string& path, const std::string& message, bool cancelRun);
    void SetDestination(const std::string& path);
    // Where the run sees a stop asked for through the token, as the old message pump saw Cancel.
    void PumpMessages();
    [[nodiscard]] bool StopRequested();
    void ReportProgress();

    const ConversionSettings& settings_;
    RunObserver& observer_;
    FramePreview* preview_ = nullptr;
    OverlayCanvas& canvas_;
    const TimeFormatter& timeFormatter_;

    bool cancelRequested_ = false;
    std::int64_t sourceSize_ = 0;
    std::int64_t destSize_ = 0;
    RunSummary summary_;
    RunProgress progress_;
    std::stop_token stop_;

    // Group state of the current run.
    bool beginPending_ = false;
    std::string currentEntry_;  // the listed entry being converted, for the failure lines
    std::string destinationFile_;
    std::string openAviFile_;  // the file BeginAVI created for the open group; empty before
    int aviWidth_ = 0;         // size of the first frame of the open AVI file
    int aviHeight_ = 0;
    // Every AVI of the whole tree (not only this shard's), with the first source of the group it
    // belongs to: a second source that would go into the same AVI (cam.sce beside cam.SCE) fails
    // instead of overwriting it, in whichever shard it is.
    std::map<std::string, std::string> claims_;
    // Destination folders already cleared of the partial files killed runs left there.
    std::set<std::string> sweptFolders_;

    Bitmap workBitmap_;
    Bitmap scaleSource_;  // a frame of another size, as 24 bits, before it is scaled
    BitmapScaler scaler_;
    YuvFrame workPlanes_;  // a frame's planes for a write that is not its last
    YuvOverlay planesOverlay_;
    std::int64_t lastPumpMs_ = 0;
    // Source-preserving frames and manifests; made at the start of every run.
    std::unique_ptr<EvidenceOutput> evidence_;
};

}  // namespace camvex
