#include "conversion/ConversionRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include "compressor/TCompressor.h"
#include "conversion/ConversionSettings.h"
#include "conversion/ConversionView.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "conversion/PathListing.h"
#include "conversion/WriteSchedule.h"
#include "general/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

constexpr std::int64_t kBytesPerMebibyte = 1024 * 1024;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

// A folder that cannot be created is not a failure here: the BeginAVI that needs it fails and is
// logged with the frame.
void CreateFolders(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
}

int GaugeMaximum(std::int64_t count) {
    return static_cast<int>(std::clamp<std::int64_t>(count - 1, 1, std::numeric_limits<int>::max()));
}

// The size of every listed scene data file together; a file that cannot be asked counts as empty.
std::int64_t ListedBytes(const std::string& sourceDir, const std::vector<std::string>& entries) {
    std::int64_t total = 0;
    for (const std::string& entry : entries) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(ExcludeBackslash(sourceDir) + entry, error);
        if (!error) total += static_cast<std::int64_t>(size);
    }
    return total;
}

// Restores the Convert and Cancel actions when the run is left by any path.
class ActionRestorer {
public:
    explicit ActionRestorer(ConversionView& view) : view_(view) {}
    ~ActionRestorer() {
        view_.SetConvertEnabled(true);
        view_.SetCancelEnabled(false);
    }
    ActionRestorer(const ActionRestorer&) = delete;
    ActionRestorer& operator=(const ActionRestorer&) = delete;

private:
    ConversionView& view_;
};

}  // namespace

struct ConversionRun::FileResult {
    bool failed = false;
    std::int64_t framesWritten = 0;
};

ConversionRun::ConversionRun(const ConversionSettings& settings, ConversionView& view, OverlayCanvas& canvas,
                             const TimeFormatter& timeFormatter)
    : settings_(settings), view_(view), canvas_(canvas), timeFormatter_(timeFormatter) {}

ConversionRun::~ConversionRun() = default;

void ConversionRun::SetSourceSize(std::int64_t value) {
    if (value == sourceSize_) return;
    sourceSize_ = value;
    view_.SetLabelCaption(RunLabel::SourceSize, std::to_string(value / kBytesPerMebibyte) + " MByte");
}

void ConversionRun::SetDestSize(std::int64_t value) {
    if (value == destSize_) return;
    destSize_ = value;
    view_.SetLabelCaption(RunLabel::DestSize, std::to_string(value / kBytesPerMebibyte) + " MByte");
}

void ConversionRun::CancelConvertActionExecute() {
    SetCancelRequested(true);
    view_.SetCancelEnabled(false);
}

void ConversionRun::Execute() {
    SetSourceSize(0);
    SetDestSize(0);
    SetCancelRequested(false);
    summary_ = RunSummary{};
    progress_ = Progress{};
    view_.SetConvertEnabled(false);
    view_.SetCancelEnabled(true);
    const ActionRestorer restorer(view_);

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
    evidence_ = std::make_unique<EvidenceOutput>(canvas_, ManifestHeaderOf(settings_, *compressor));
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
    ListFiles(settings_.SourceDir(), "*.sce", entries, std::string(1, kPathSeparator));
    SortSceneFiles(entries);
    const int fileCount =
        static_cast<int>(std::min<std::size_t>(entries.size(), std::numeric_limits<int>::max()));
    summary_.files = fileCount;
    progress_.fileCount = fileCount;
    progress_.listedBytes = ListedBytes(settings_.SourceDir(), entries);
    view_.SetGaugeValue(RunGauge::File, 0);
    view_.SetGaugeMax(RunGauge::File, GaugeMaximum(fileCount));

    lastGroupFolder_.clear();
    groupOpen_ = false;
    beginPending_ = false;
    destinationFile_.clear();
    openAviFile_.clear();
    lastPumpMs_ = NowMs();

    for (int index = 0; index < fileCount; ++index) {
        ProcessEntry(compressor, index, entries[static_cast<std::size_t>(index)]);
        if (cancelRequested_) break;
    }
    EndRun(compressor);
}

void ConversionRun::ProcessEntry(TCompressor& compressor, int index, const std::string& entry) {
    currentEntry_ = entry;
    progress_.fileIndex = index;
    progress_.frameIndex = 0;
    progress_.frameCount = 0;
    view_.SetGaugeValue(RunGauge::File, index);
    view_.RepaintGauge(RunGauge::File);
    const std::string sourcePath = ExcludeBackslash(settings_.SourceDir()) + entry;
    progress_.sourcePath = sourcePath;
    view_.SetLabelHint(RunLabel::CurrentSource, sourcePath);
    view_.SetLabelCaption(RunLabel::CurrentSource, FileNamePart(sourcePath));

    FileOutcome outcome;
    outcome.index = index;
    outcome.fileCount = progress_.fileCount;
    outcome.sourcePath = sourcePath;
    FileResult result;
    // The reader's creation is guarded with the file: a refused name is logged like any other
    // failure of the file, and the run's open AVI is ended properly rather than left unfinished.
    try {
        TSceneArchive archive(sourcePath);
        TJPEGImage image;
        const std::string perFileAvi = ChangeExtension(ExcludeBackslash(settings_.DestDir()) + entry, ".avi");
        if (settings_.SkipExisting() && FileExists(perFileAvi)) {
            ++summary_.skipped;
            outcome.status = FileOutcome::Status::Skipped;
            view_.FileFinished(outcome);
            return;
        }
        ConvertFile(compressor, archive, image, entry, result);
    } catch (const std::exception& error) {
        LogFailure(entry, error.what());
        result.failed = true;
    }
    outcome.destinationPath = destinationFile_;
    outcome.framesWritten = result.framesWritten;
    if (result.failed) {
        outcome.status = FileOutcome::Status::Failed;
    } else if (cancelRequested_) {
        outcome.status = FileOutcome::Status::Cancelled;
    } else {
        outcome.status = FileOutcome::Status::Converted;
        ++summary_.converted;
    }
    view_.FileFinished(outcome);
}

void ConversionRun::ConvertFile(TCompressor& compressor, TSceneArchive& archive, TJPEGImage& image,
                                const std::string& entry, FileResult& result) {
    const std::string mirrorPath = ExcludeBackslash(settings_.DestDir()) + entry;
    const std::string groupFolder = DirectoryPart(mirrorPath);
    if (!settings_.OneAviPerDay()) {
        CreateFolders(DirectoryPart(mirrorPath));
        SetDestination(ChangeExtension(mirrorPath, ".avi"));
        beginPending_ = true;
    } else if (groupFolder != lastGroupFolder_) {
        // The folder's AVI is named after the folder and lies in its parent.
        const std::string folder = ExcludeBackslash(groupFolder);
        if (FileNamePart(folder).empty()) {
            throw Exception("The destination folder " + groupFolder +
                            " has no name to call its AVI file after");
        }
        SetDestination(folder + ".avi");
        CreateFolders(DirectoryPart(destinationFile_));
        beginPending_ = true;
    }
    // Otherwise the frames continue into the open group's file; a begin still pending because the
    // group's earlier files wrote no frame stays pending, so this file's first frame begins the AVI.
    view_.SetLabelHint(RunLabel::CurrentDestination, destinationFile_);
    view_.SetLabelCaption(RunLabel::CurrentDestination, FileNamePart(destinationFile_));

    double captureTime = 0.0;
    double gapDays = 0.0;
    archive.ReadFirstFrame(image, captureTime, gapDays);
    if (groupFolder != lastGroupFolder_ || !settings_.OneAviPerDay()) {
        if (groupOpen_) {
            groupOpen_ = false;
            EndGroup(compressor);
        }
        groupOpen_ = true;
        lastGroupFolder_ = groupFolder;
    }

    const std::int32_t frameCount = archive.GetFrameCount();
    progress_.frameCount = frameCount;
    view_.SetGaugeValue(RunGauge::Scene, 0);
    view_.SetGaugeMax(RunGauge::Scene, GaugeMaximum(frameCount));
    // The frames are read and decoded one ahead on a second thread; the prefetcher is gone (its
    // read in flight finished) before the archive is asked for its size.
    {
        FramePrefetcher prefetcher(archive, frameCount);
        // The video's clock follows this file's capture clock, at the stream's frame rate.
        WriteSchedule schedule(compressor.FrameRate());
        for (std::int32_t frame = 0; frame < frameCount; ++frame) {
            progress_.frameIndex = frame;
            view_.SetGaugeValue(RunGauge::Scene, frame);
            view_.RepaintGauge(RunGauge::Scene);
            FramePrefetcher::Frame& loaded = prefetcher.Next();
            if (loaded.readError) std::rethrow_exception(loaded.readError);
            captureTime = loaded.captureTime;
            gapDays = loaded.gapDays;
            // Every recorded frame is written, once without real-time output.
            const std::int32_t writes =
                settings_.Realtime()
                    ? schedule.WritesOfFrame(frame, captureTime, gapDays, frame == frameCount - 1)
                    : 1;
            const bool keepFile = WriteRepetitions(compressor, loaded, writes, result);
            if (settings_.Preview()) view_.DrawPreview(workBitmap_);
            PumpMessages();
            if (!keepFile) {
                result.failed = true;
                return;
            }
            if (cancelRequested_) break;
        }
    }
    SetSourceSize(sourceSize_ + archive.GetFileSize());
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
            if (settings_.KeepGoing()) {
                // The file is given up; a group whose AVI never began lets the next file begin it.
                if (openAviFile_.empty()) beginPending_ = true;
                return false;
            }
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

void ConversionRun::WriteOneFrame(TCompressor& compressor, FramePrefetcher::Frame& frame, std::int32_t writes,
                                  std::int32_t writeIndex) {
    // A decode that failed fails this write; later writes get what the image kept, as a second
    // request of the image would.
    if (frame.decodeError) std::rethrow_exception(std::exchange(frame.decodeError, nullptr));
    const Bitmap& decoded = frame.image.DecodedBitmap();
    const bool aviBegun = !beginPending_ && !openAviFile_.empty();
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
    // With mjpeg-source the frame keeps the camera's JPEG data; otherwise the bitmap is drawn on.
    if (!evidence_->CompressSourceFrame(compressor, frame.image.JpegBytes(), writeIndex == 0, timeStamp)) {
        DrawOverlay(canvas_, workBitmap_, timeStamp);
        compressor.CompressBitmap(workBitmap_);
    }
    const std::int32_t writtenBytes = compressor.WriteFrame();
    evidence_->RecordWrite(currentEntry_, progress_.frameIndex, frame.captureTime, writeIndex + 1, writes);
    SetDestSize(destSize_ + writtenBytes);
}

void ConversionRun::EndGroup(TCompressor& compressor) {
    const std::string completed = std::exchange(openAviFile_, std::string());
    compressor.EndAVI();
    compressor.CompressEnd();
    if (!completed.empty()) summary_.outputs.push_back(completed);
}

void ConversionRun::EndRun(TCompressor& compressor) {
    if (groupOpen_) {
        groupOpen_ = false;
        if (!cancelRequested_) {
            // Completing the last file can fail too (a full disk): logged like a failure of it.
            try {
                EndGroup(compressor);
            } catch (const std::exception& error) {
                LogFailure(currentEntry_, error.what());
                compressor.DiscardAVI();
                compressor.CompressEnd();
            }
        }
    }
    if (cancelRequested_) {
        // Also when the group was already closed by a failing EndAVI: no unfinished file stays.
        openAviFile_.clear();
        compressor.DiscardAVI();
        compressor.CompressEnd();
        // A destination completed in this run just before the cancel was seen goes as well; a
        // file this run did not write is left alone.
        const auto completed = std::find(summary_.outputs.begin(), summary_.outputs.end(), destinationFile_);
        if (completed != summary_.outputs.end()) {
            std::error_code error;
            std::filesystem::remove(*completed, error);
            EvidenceOutput::RemoveManifestOf(*completed);
            summary_.outputs.erase(completed);
        }
        summary_.cancelled = true;
    }
    workBitmap_.Clear();
    scaleSource_.Clear();
    view_.SetConvertEnabled(true);
    view_.SetCancelEnabled(false);
    if (settings_.AutoRestart()) {
        view_.ArmRestartTimer(static_cast<std::int64_t>(settings_.RestartPauseMinutes()) * 60 * 1000);
    }
}

void ConversionRun::LogFailure(const std::string& entry, const std::string& message) {
    const std::string sourcePath = ExcludeBackslash(settings_.SourceDir()) + entry;
    view_.AppendLogLine(sourcePath);
    view_.AppendLogLine(message);
    summary_.failures.push_back({sourcePath, message});
    if (!settings_.KeepGoing()) CancelConvertActionExecute();
}

void ConversionRun::SetDestination(const std::string& path) { destinationFile_ = path; }

void ConversionRun::PumpMessages() {
    view_.ProcessMessages();
    lastPumpMs_ = NowMs();
}

}  // namespace camvex
