// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/ConversionRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include "avi/PartialAviFile.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "compressor/TCompressor.h"
#include "conversion/ConversionSettings.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "conversion/PathListing.h"
#include "conversion/RunGroups.h"
#include "conversion/RunPlan.h"
#include "conversion/WriteSchedule.h"
#include "conversion/YuvOverlay.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

// The AVI's folder, with its parents. A folder that cannot be made fails the file with its own
// cause ("Permission denied", "Not a directory"): creating the AVI in it afterwards would only say
// "No such file or directory".
void CreateFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EWriteError("Cannot create the folder " + ExcludeBackslash(folder) + ": " + error.message());
}

// The size of every listed scene data file together; a file that cannot be asked counts as empty.
// On a slow share this takes a while, so a stop ends it (the run then converts nothing anyway).
std::int64_t ListedBytes(const std::string& sourceDir, const std::vector<std::string>& entries,
                         const std::stop_token& stop) {
    std::int64_t total = 0;
    for (const std::string& entry : entries) {
        if (stop.stop_requested()) break;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(ExcludeBackslash(sourceDir) + entry, error);
        if (!error) total += static_cast<std::int64_t>(size);
    }
    return total;
}

}  // namespace

struct ConversionRun::FileResult {
    bool failed = false;
    bool complete = false;  // every frame was written (a cancel came after the last one, if at all)
    std::int64_t framesWritten = 0;
    std::int64_t modificationNs = 0;  // of the archive's files when they were opened
};

ConversionRun::ConversionRun(const ConversionSettings& settings, RunObserver& observer, OverlayCanvas& canvas,
                             const TimeFormatter& timeFormatter)
    : settings_(settings), observer_(observer), canvas_(canvas), timeFormatter_(timeFormatter) {}

ConversionRun::~ConversionRun() = default;

void ConversionRun::SetSourceSize(std::int64_t value) {
    if (value == sourceSize_) return;
    sourceSize_ = value;
    ReportProgress();
}

void ConversionRun::SetDestSize(std::int64_t value) {
    if (value == destSize_) return;
    destSize_ = value;  // reported with the next progress: there is one write after another
}

void ConversionRun::CancelConvertActionExecute() { SetCancelRequested(true); }

void ConversionRun::Execute(std::stop_token stop) {
    stop_ = std::move(stop);
    summary_ = RunSummary{};
    progress_ = RunProgress{};
    sourceSize_ = 0;
    destSize_ = 0;
    SetCancelRequested(false);

    // Without a working codec nothing can be written: say so before any file is touched.
    TCompressor* compressor = settings_.Compressor();
    if (compressor == nullptr) throw Exception("No video codec selected");
    compressor->SetActive(true);
    if (!compressor->Active())
        throw Exception("Video codec " + compressor->DisplayText() + " cannot be opened");
    compressor->SetQuality(settings_.QualityPercent() * 100);
    const int frameRate = settings_.FrameRate();
    // A key frame a second unless asked otherwise: players seek to key frames only.
    compressor->SetKeyFrameRate(settings_.KeyFrameInterval() > 0 ? settings_.KeyFrameInterval() : frameRate);
    compressor->SetFrameRate(frameRate);
    evidence_ = std::make_unique<EvidenceOutput>(
        canvas_, ManifestHeaderOf(settings_, *compressor, canvas_, timeFormatter_),
        settings_.ManifestSigningKey());
    const AviObserverScope manifestsFollowTheAvi(*compressor, *evidence_);

    try {
        ConvertAll(*compressor);
    } catch (...) {
        // Leaving the run unexpectedly: no half-written AVI stays open behind it.
        workBitmap_.Clear();
        scaleSource_.Clear();
        try {
            compressor->DiscardAVI();
            compressor->CompressEnd();
        } catch (...) {
        }
        throw;
    }
}

void ConversionRun::ConvertAll(TCompressor& compressor) {
    std::vector<std::string> entries;
    std::vector<UnreadableFolder> unreadable;
    ListFiles(settings_.SourceDir(), "*.sce", entries, std::string(1, kPathSeparator), &unreadable,
              [this](const std::string& folder) {
                  observer_.Listing(folder);
                  return !StopRequested();
              });
    // A listing that was stopped is incomplete: nothing of it is converted.
    if (StopRequested()) {
        entries.clear();
        unreadable.clear();
    }
    SortSceneFiles(entries);
    ClaimDestinations(entries);
    KeepShard(entries, settings_.OneAviPerDay(), settings_.RunShard());
    const int fileCount =
        static_cast<int>(std::min<std::size_t>(entries.size(), std::numeric_limits<int>::max()));
    summary_.files = fileCount;
    progress_.fileCount = fileCount;
    progress_.listedBytes = ListedBytes(settings_.SourceDir(), entries, stop_);
    observer_.RunStarted(fileCount, progress_.listedBytes);

    beginPending_ = false;
    destinationFile_.clear();
    openAviFile_.clear();
    lastPumpMs_ = NowMs();
    sweptFolders_.clear();

    // The archives of a folder the run cannot see are not converted: that must not pass as success.
    if (!settings_.RunShard().reportsUnreadable) unreadable.clear();
    for (const UnreadableFolder& folder : unreadable)
        LogFailureAt(folder.folder, "Could not read the folder: " + folder.reason, false);

    int first = 0;
    while (first < fileCount && !StopRequested()) {
        // The list is sorted by folder first, so a folder's files are consecutive.
        int end = first + 1;
        // Read once per group: the grouping and the AVI's name must agree.
        const bool perDay = settings_.OneAviPerDay();
        if (perDay) {
            const std::string folder = DirectoryPart(entries[static_cast<std::size_t>(first)]);
            while (end < fileCount && DirectoryPart(entries[static_cast<std::size_t>(end)]) == folder) ++end;
        }
        ProcessGroup(compressor, entries, first, end, perDay);
        first = end;
    }
    EndRun(compressor);
}

// Which group an AVI belongs to is decided over the whole tree, before it is shared out: a worker
// that sees only the second of two archives with one AVI name must still call it a collision.
void ConversionRun::ClaimDestinations(const std::vector<std::string>& sortedEntries) {
    claims_.clear();
    const bool perDay = settings_.OneAviPerDay();
    for (const EntryGroup& group : GroupEntries(sortedEntries, perDay)) {
        const std::string& first = sortedEntries[group.first];
        try {
            claims_.try_emplace(GroupDestination(first, perDay), SourcePathOf(first));
        } catch (const std::exception&) {
            // A group without an AVI name fails on its own turn.
        }
    }
}

std::string ConversionRun::SourcePathOf(const std::string& entry) const {
    return ExcludeBackslash(settings_.SourceDir()) + entry;
}

// The plan of a run (scenetool plan) names and ages the AVIs by the same rules.
std::string ConversionRun::GroupDestination(const std::string& entry, bool perDay) const {
    return GroupAviPath(settings_.SourceDir(), settings_.DestDir(), entry, perDay);
}

AviAge ConversionRun::AgeOf(const std::string& avi, const std::vector<FileOutcome>& sources) const {
    std::vector<std::string> sourcePaths;
    sourcePaths.reserve(sources.size());
    for (const FileOutcome& source : sources) sourcePaths.push_back(source.sourcePath);
    return AgeOfAvi(avi, sourcePaths, settings_.WriteManifest());
}

void ConversionRun::ShowFile(int index, const std::string& entry) {
    currentEntry_ = entry;
    progress_.fileIndex = index;
    progress_.frame = 0;
    progress_.frames = 0;
    observer_.FileStarted(index, SourcePathOf(entry));
}

// One group's turn: its files' outcomes and what the steps of ProcessGroup hand on to each other.
struct ConversionRun::GroupTurn {
    const std::vector<std::string>& entries;
    int first;
    int end;
    std::vector<FileOutcome> outcomes{};
    std::string destination{};
    bool convertedAgain = false;  // an older AVI of the name is replaced
    std::int64_t newestNs = 0;    // the newest modification time of the group's archives
    std::string failedSource{};   // the file whose failure keeps the group's AVI from being written
    bool complete = true;         // no stop or cancel cut the group short

    [[nodiscard]] const std::string& EntryAt(int index) const {
        return entries[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] FileOutcome& OutcomeAt(int index) {
        return outcomes[static_cast<std::size_t>(index - first)];
    }
    // The group ends before the file at `index`: the files from there on have no outcome.
    void CutBefore(int index) {
        outcomes.resize(static_cast<std::size_t>(index - first));
        complete = false;
    }
    void SettleAll(FileOutcome::Status status) {
        for (FileOutcome& outcome : outcomes) outcome.status = status;
    }
};

void ConversionRun::ProcessGroup(TCompressor& compressor, const std::vector<std::string>& entries, int first,
                                 int end, bool perDay) {
    GroupTurn group{.entries = entries, .first = first, .end = end};
    for (int index = first; index < end; ++index) {
        FileOutcome outcome;
        outcome.index = index;
        outcome.fileCount = progress_.fileCount;
        outcome.sourcePath = SourcePathOf(group.EntryAt(index));
        group.outcomes.push_back(outcome);
    }
    ShowFile(first, group.EntryAt(first));
    if (!ClaimGroupAvi(group, perDay)) return;
    if (SkippedAsUpToDate(group)) return;
    if (!ReserveGroupAvi(compressor, group)) return;
    ConvertGroupFiles(compressor, group);
    CompleteGroupAvi(compressor, group);
    Report(group.outcomes);
}

// A group left alone: each of its files still has its turn on the display.
void ConversionRun::LeaveGroup(GroupTurn& group, FileOutcome::Status status) {
    for (int index = group.first + 1; index < group.end; ++index) ShowFile(index, group.EntryAt(index));
    group.SettleAll(status);
    Report(group.outcomes);
}

void ConversionRun::FailGroup(GroupTurn& group, const std::string& message) {
    for (int index = group.first; index < group.end && (index == group.first || settings_.KeepGoing());
         ++index)
        LogFailure(group.EntryAt(index), message);
    if (!settings_.KeepGoing()) group.outcomes.resize(1);
    group.SettleAll(FileOutcome::Status::Failed);
    Report(group.outcomes);
}

bool ConversionRun::ClaimGroupAvi(GroupTurn& group, bool perDay) {
    try {
        group.destination = GroupDestination(group.EntryAt(group.first), perDay);
    } catch (const std::exception& error) {
        FailGroup(group, error.what());
        return false;
    }
    const std::string& destination = group.destination;
    SetDestination(destination);
    // Every folder the run looks into loses the remains of killed runs, even when nothing in it is
    // written again.
    const std::string folder = DirectoryPart(destination);
    if (sweptFolders_.insert(folder).second) PartialAviFile::RemoveStaleIn(folder);

    const std::string& firstSource = group.outcomes.front().sourcePath;
    const auto claim = claims_.try_emplace(destination, firstSource).first;
    if (claim->second != firstSource) {
        FailGroup(group, "Not converted: its AVI " + destination + " is already the AVI of " + claim->second);
        return false;
    }
    return true;
}

bool ConversionRun::SkippedAsUpToDate(GroupTurn& group) {
    if (!settings_.SkipExisting()) return false;
    const AviAge age = AgeOf(group.destination, group.outcomes);
    if (age == AviAge::UpToDate) {
        LeaveGroup(group, FileOutcome::Status::Skipped);
        return true;
    }
    group.convertedAgain = age == AviAge::Older;
    return false;
}

bool ConversionRun::ReserveGroupAvi(TCompressor& compressor, GroupTurn& group) {
    try {
        CreateFolders(DirectoryPart(group.destination));
        if (!compressor.ReserveAVI(group.destination)) {
            LeaveGroup(group, FileOutcome::Status::BeingWritten);
            return false;
        }
    } catch (const std::exception& error) {
        FailGroup(group, error.what());
        return false;
    }
    // The run that wrote it may have finished just before this one claimed it.
    if (settings_.SkipExisting() && AgeOf(group.destination, group.outcomes) == AviAge::UpToDate) {
        compressor.DiscardAVI();
        LeaveGroup(group, FileOutcome::Status::Skipped);
        return false;
    }
    return true;
}

void ConversionRun::ConvertGroupFiles(TCompressor& compressor, GroupTurn& group) {
    // Only a file that is converted names its AVI; a skipped one leaves the last name shown.
    observer_.AviChosen(destinationFile_);
    beginPending_ = true;
    openAviFile_.clear();
    for (int index = group.first; index < group.end; ++index) {
        if (StopRequested()) {
            group.CutBefore(index);
            return;
        }
        FileOutcome& outcome = group.OutcomeAt(index);
        if (!group.failedSource.empty()) {
            // One AVI per day: the folder's AVI is not written, so neither is this file.
            LogFailure(group.EntryAt(index), "Not converted: " + group.failedSource +
                                                 " of the same folder failed, so " + group.destination +
                                                 " is not written");
            outcome.status = FileOutcome::Status::Failed;
            continue;
        }
        const FileResult result =
            ConvertListedFile(compressor, index, group.EntryAt(index), outcome.sourcePath);
        outcome.destinationPath = group.destination;
        outcome.framesWritten = result.framesWritten;
        group.newestNs = std::max(group.newestNs, result.modificationNs);
        if (result.failed) {
            outcome.status = FileOutcome::Status::Failed;
            group.failedSource = outcome.sourcePath;
        } else if (!result.complete) {
            outcome.status = FileOutcome::Status::Cancelled;
            group.CutBefore(index + 1);
            return;
        } else {
            outcome.status =
                result.framesWritten > 0 ? FileOutcome::Status::Converted : FileOutcome::Status::NoFrames;
            outcome.convertedAgain = group.convertedAgain;
        }
    }
}

ConversionRun::FileResult ConversionRun::ConvertListedFile(TCompressor& compressor, int index,
                                                           const std::string& entry,
                                                           const std::string& sourcePath) {
    ShowFile(index, entry);
    FileResult result;
    const std::size_t failuresBefore = summary_.failures.size();
    // The reader's creation is guarded with the file: a refused name is logged like any other
    // failure of the file.
    try {
        TSceneArchive archive(sourcePath);
        TJPEGImage image;
        ConvertFile(compressor, archive, image, result);
    } catch (const std::exception& error) {
        LogFailure(entry, error.what());
    }
    // A failing write is logged where it happens, and cancels the run unless KeepGoing.
    if (summary_.failures.size() > failuresBefore) result.failed = true;
    return result;
}

void ConversionRun::CompleteGroupAvi(TCompressor& compressor, GroupTurn& group) {
    const std::string written = std::exchange(openAviFile_, std::string());
    if (!group.failedSource.empty() || !group.complete || written.empty()) {
        // Unfinished, failed or empty: the partial file goes; an older AVI of the name stays as it was.
        compressor.DiscardAVI();
        compressor.CompressEnd();
        for (FileOutcome& outcome : group.outcomes) {
            if (outcome.status == FileOutcome::Status::NoFrames) outcome.destinationPath.clear();
            // An earlier file of a day whose AVI was not written is not converted either.
            if (outcome.status == FileOutcome::Status::Converted)
                outcome.status = FileOutcome::Status::Cancelled;
        }
        return;
    }
    try {
        compressor.SetAviModificationTime(group.newestNs > 0 ? std::optional<std::int64_t>(group.newestNs)
                                                             : std::nullopt);
        compressor.EndAVI();
        compressor.CompressEnd();
        summary_.outputs.push_back(written);
    } catch (const std::exception& error) {
        // Completing the AVI belongs to its archive (the folder's last one): logged there.
        compressor.DiscardAVI();
        compressor.CompressEnd();
        LogFailure(group.EntryAt(group.first + static_cast<int>(group.outcomes.size()) - 1), error.what());
        group.SettleAll(FileOutcome::Status::Failed);
    }
}

void ConversionRun::Report(const std::vector<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        switch (outcome.status) {
            case FileOutcome::Status::Converted:
                ++summary_.converted;
                break;
            case FileOutcome::Status::Skipped:
                ++summary_.skipped;
                break;
            case FileOutcome::Status::NoFrames:
                ++summary_.noFrames;
                break;
            case FileOutcome::Status::BeingWritten:
                ++summary_.beingWritten;
                break;
            case FileOutcome::Status::Failed:
            case FileOutcome::Status::Cancelled:
                break;
        }
        observer_.FileFinished(outcome);
    }
}

void ConversionRun::ConvertFile(TCompressor& compressor, TSceneArchive& archive, TJPEGImage& image,
                                FileResult& result) {
    // Both files stay open for the whole file: all frames come from one recording.
    archive.Hold();
    result.modificationNs = archive.HeldModificationNs();

    double captureTime = 0.0;
    double gapDays = 0.0;
    archive.ReadFirstFrame(image, captureTime, gapDays);

    const std::int32_t frameCount = archive.GetFrameCount();
    progress_.frame = 0;
    progress_.frames = frameCount;
    ReportProgress();
    bool cutShort = false;
    // The frames are read and decoded one ahead on a second thread; the prefetcher is gone (its
    // read in flight finished) before the archive is asked for its size.
    {
        // A codec that takes YCbCr planes gets 4:2:0 frames without a detour through 24-bit colour,
        // unless the preview wants the 24-bit picture.
        // A codec that keeps the camera's JPEG data decodes only the frames it cannot keep (and the
        // first of every AVI, which sets the formats up), unless the preview shows every frame.
        FramePrefetcher prefetcher(archive, frameCount, compressor.TakesPlanes() && !settings_.Preview(),
                                   !compressor.TakesJpegFrames() || settings_.Preview());
        // The video's clock follows this file's capture clock, at the stream's frame rate.
        WriteSchedule schedule(compressor.FrameRate());
        for (std::int32_t frame = 0; frame < frameCount; ++frame) {
            progress_.frame = frame;
            if (frame > 0) ReportProgress();
            FramePrefetcher::Frame& loaded = prefetcher.Next();
            if (loaded.readError) std::rethrow_exception(loaded.readError);
            captureTime = loaded.captureTime;
            gapDays = loaded.gapDays;
            // Every recorded frame is written, once without real-time output.
            const std::int32_t writes =
                settings_.Realtime() ? schedule.WritesOfFrame(frame, captureTime, loaded.nextCaptureTime,
                                                              gapDays, frame == frameCount - 1)
                                     : 1;
            const bool keepFile = WriteRepetitions(compressor, loaded, writes, result);
            if (preview_ != nullptr && settings_.Preview()) preview_->Preview(workBitmap_);
            PumpMessages();
            if (!keepFile) {
                result.failed = true;
                return;
            }
            // A cancel after the last frame comes too late to take anything away: the file is done.
            if (cancelRequested_ && frame + 1 < frameCount) {
                cutShort = true;
                break;
            }
        }
    }
    // A file cut short by Cancel was read as far as it went: its data counts as read.
    SetSourceSize(sourceSize_ + archive.GetFileSize());
    if (cutShort) return;
    result.complete = true;
}

bool ConversionRun::WriteRepetitions(TCompressor& compressor, FramePrefetcher::Frame& frame,
                                     std::int32_t writes, FileResult& result) {
    for (std::int32_t write = 0; write < writes; ++write) {
        try {
            WriteOneFrame(compressor, frame, writes, write);
            ++result.framesWritten;
            ++summary_.framesWritten;
        } catch (const std::exception& error) {
            LogFailure(currentEntry_, error.what());
            // The file is given up at its first failure: the writes left of this frame would only
            // fail the same way (a full disk) and log it again. A group whose AVI never began lets
            // the next file begin it.
            if (openAviFile_.empty()) beginPending_ = true;
            return false;
        }
        const int pauseMs = settings_.CpuPauseMs();
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!settings_.Realtime()) break;
        // A long gap is thousands of writes of one frame: the window keeps answering and Cancel
        // takes effect in between.
        if (write + 1 < writes && NowMs() - lastPumpMs_ >= kMessagePumpIntervalMs) {
            PumpMessages();
            if (cancelRequested_) break;
        }
    }
    return true;
}

// The 24-bit picture of a frame's write in workBitmap_.
void ConversionRun::PrepareWorkBitmap(FramePrefetcher::Frame& frame, bool aviBegun, std::int32_t writes,
                                      std::int32_t writeIndex) {
    const Bitmap& decoded = frame.image.DecodedBitmap();
    if (aviBegun && !decoded.Empty() && (decoded.Width() != aviWidth_ || decoded.Height() != aviHeight_)) {
        // Every frame of one AVI must have the size of its first: a frame of another size is
        // scaled to it, so nothing is dropped and the file stays valid.
        const Bitmap* source = &decoded;
        if (decoded.Format() != PixelFormat::Bgr24) {
            scaleSource_.AssignAs24Bit(decoded);
            source = &scaleSource_;
        }
        scaler_.Scale(*source, workBitmap_, aviWidth_, aviHeight_);
    } else if (decoded.Empty()) {
        workBitmap_.Clear();  // nothing decoded: the compressor refuses the empty frame
    } else if (decoded.Format() == PixelFormat::Bgr24 &&
               (writeIndex + 1 == writes || !settings_.Realtime())) {
        // The frame's last write: the work bitmap takes the decoded pixels over instead of a copy.
        frame.image.TakeDecodedBitmap(workBitmap_);
    } else {
        workBitmap_.AssignAs24Bit(decoded);
    }
}

void ConversionRun::WriteOneFrame(TCompressor& compressor, FramePrefetcher::Frame& frame, std::int32_t writes,
                                  std::int32_t writeIndex) {
    // A decode that failed fails this write; later writes get what the image kept, as a second
    // request of the image would.
    if (frame.decodeError) std::rethrow_exception(std::exchange(frame.decodeError, nullptr));
    const bool aviBegun = !beginPending_ && !openAviFile_.empty();
    // Planes of the AVI's size go to the codec as they are; the first frame of an AVI (which
    // sets the formats up from a bitmap) and a frame of another size take the 24-bit way.
    YuvFrame* planes = nullptr;
    // A frame that keeps its JPEG data needs no picture of its own.
    const bool pictureLater = compressor.TakesJpegFrames() && !beginPending_ && !settings_.Preview();
    if (!pictureLater) {
        if (frame.inPlanes && aviBegun && frame.planes.Width() == aviWidth_ &&
            frame.planes.Height() == aviHeight_) {
            planes = &frame.planes;
            if (writeIndex + 1 < writes && settings_.Realtime()) {
                // Written again: the texts go on a copy, the next write starts from the clean frame.
                workPlanes_ = frame.planes;
                planes = &workPlanes_;
            }
        } else {
            PrepareWorkBitmap(frame, aviBegun, writes, writeIndex);
        }
    }
    if (beginPending_) {
        beginPending_ = false;
        compressor.PrepareCompressor(workBitmap_);
        compressor.BeginAVI(destinationFile_);
        openAviFile_ = destinationFile_;
        aviWidth_ = workBitmap_.Width();
        aviHeight_ = workBitmap_.Height();
        compressor.CompressBegin();
    }
    const std::string timeStamp = settings_.UseTimeStamp()
                                      ? TimeStampText(timeFormatter_, frame.captureTime, writes, writeIndex)
                                      : std::string();
    // With mjpeg-source the frame keeps the camera's JPEG data; otherwise the picture is drawn on.
    if (!evidence_->CompressSourceFrame(compressor, frame.image.JpegBytes(), writeIndex == 0, timeStamp)) {
        if (pictureLater) PrepareWorkBitmap(frame, aviBegun, writes, writeIndex);
        if (planes != nullptr) {
            planesOverlay_.Draw(canvas_, *planes, timeStamp);
            compressor.CompressPlanes(*planes);
        } else {
            DrawOverlay(canvas_, workBitmap_, timeStamp);
            compressor.CompressBitmap(workBitmap_);
        }
    }
    const std::int32_t writtenBytes = compressor.WriteFrame();
    evidence_->RecordWrite(currentEntry_, progress_.frame, frame.captureTime, writeIndex + 1, writes);
    SetDestSize(destSize_ + writtenBytes);
}

void ConversionRun::EndRun(TCompressor& compressor) {
    // Every group ends within its turn; only a run left by a failure may still hold a partial file.
    compressor.DiscardAVI();
    compressor.CompressEnd();
    openAviFile_.clear();
    if (cancelRequested_) summary_.cancelled = true;
    workBitmap_.Clear();
    scaleSource_.Clear();
    const std::int64_t restartMs =
        settings_.AutoRestart() ? static_cast<std::int64_t>(settings_.RestartPauseMinutes()) * 60 * 1000 : -1;
    observer_.RunFinished(summary_, restartMs);
}

void ConversionRun::LogFailure(const std::string& entry, const std::string& message) {
    LogFailureAt(SourcePathOf(entry), message, !settings_.KeepGoing());
}

void ConversionRun::LogFailureAt(const std::string& path, const std::string& message, bool cancelRun) {
    observer_.Failure(path, message);
    summary_.failures.push_back({path, message});
    if (cancelRun) CancelConvertActionExecute();
}

void ConversionRun::SetDestination(const std::string& path) { destinationFile_ = path; }

void ConversionRun::PumpMessages() {
    ReportProgress();
    (void)StopRequested();
    lastPumpMs_ = NowMs();
}

bool ConversionRun::StopRequested() {
    if (!cancelRequested_ && stop_.stop_requested()) CancelConvertActionExecute();
    return cancelRequested_;
}

void ConversionRun::ReportProgress() {
    progress_.sourceBytes = sourceSize_;
    progress_.destBytes = destSize_;
    progress_.framesWritten = summary_.framesWritten;
    observer_.FrameWritten(progress_);
}

}  // namespace camvex
