// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/CaseExport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bitmap/Bitmap.h"
#include "caseexport/ExportSchedule.h"
#include "caseexport/MaskPainter.h"
#include "compressor/TCompressor.h"
#include "conversion/BitmapScaler.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "evidence/Manifest.h"
#include "general/DateTime.h"
#include "general/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex::caseexport {
namespace {

constexpr std::uint8_t kNoRecordingShade = 0x18;

// A shell word: plain when it can be, else in single quotes.
std::string ShellWord(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "_-+./:,=@%") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string MasksText(const std::vector<Mask>& masks, MaskStyle style) {
    if (masks.empty()) return "none";
    std::string text;
    for (const Mask& mask : masks) text += (text.empty() ? "" : " ") + mask.text;
    return text + " (" + std::string(MaskStyleName(style)) + ")";
}

std::string WindowText(Milliseconds from, Milliseconds to) {
    return FormatMilliseconds(from) + " to " + FormatMilliseconds(to);
}

// The line "Settings: ..." of an existing CONTENTS.txt; empty when there is none.
std::string RecordedSettings(const std::filesystem::path& contents) {
    std::ifstream file(contents);
    std::string line;
    for (int lines = 0; lines < 16 && std::getline(file, line); ++lines) {
        if (line.rfind("Settings: ", 0) == 0) return line.substr(10);
    }
    return {};
}

struct Planned {
    const CameraRecording* recording;
    std::filesystem::path avi;
    std::vector<Mask> masks;
};

// The case folder may hold only what this export writes there (and what its writing leaves behind
// while it runs); anything else belongs to someone else.
void CheckCaseFolder(const CaseRequest& request, const std::vector<Planned>& planned,
                     const std::string& settings) {
    std::error_code error;
    if (!std::filesystem::exists(request.outDir, error)) return;
    if (!std::filesystem::is_directory(request.outDir, error))
        throw Exception("case folder " + request.outDir.string() + " is not a folder");
    if (request.force) return;
    std::set<std::string> ours{kContentsFileName};
    for (const Planned& camera : planned) {
        ours.insert(camera.avi.filename().string());
        ours.insert(evidence::ManifestPathFor(camera.avi).filename().string());
        ours.insert(evidence::ManifestPathFor(camera.avi).filename().string() + ".part");
    }
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(request.outDir, error)) {
        const std::string name = entry.path().filename().string();
        const bool partial = name.starts_with(".") && name.ends_with(PartialAviFile::kSuffix);
        if (!ours.count(name) && !partial) others.push_back(name);
    }
    if (error)
        throw Exception("cannot read the case folder " + request.outDir.string() + ": " + error.message());
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    if (std::filesystem::exists(contents, error) && RecordedSettings(contents) != settings)
        others.insert(others.begin(), std::string(kContentsFileName) + " of another export");
    if (!others.empty()) {
        std::sort(others.begin() + (others.front().ends_with("export") ? 1 : 0), others.end());
        throw Exception("case folder " + request.outDir.string() + " holds other files (" + others.front() +
                        (others.size() > 1 ? " and " + std::to_string(others.size() - 1) + " more" : "") +
                        "); pick an empty folder or give --force");
    }
}

bool UpToDate(const CaseRequest& request, const std::vector<Planned>& planned, const std::string& settings) {
    std::error_code error;
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    if (!std::filesystem::is_regular_file(contents, error) || RecordedSettings(contents) != settings)
        return false;
    return std::all_of(planned.begin(), planned.end(), [&](const Planned& camera) {
        return std::filesystem::is_regular_file(camera.avi, error) &&
               (!request.manifest ||
                std::filesystem::is_regular_file(evidence::ManifestPathFor(camera.avi), error));
    });
}

// Written beside, flushed, then renamed: a reader never sees half a list.
void WriteContents(const CaseRequest& request, const std::string& settings, const CaseOutcome& outcome) {
    std::ostringstream text;
    text << "Case export\n"
         << "Source: " << std::filesystem::absolute(request.source).string() << "\n"
         << "Window: " << WindowText(request.from, request.to) << " (local time, both included)\n"
         << "Settings: " << settings << "\n";
    std::string verifyAll;
    for (const CameraOutcome& camera : outcome.cameras)
        verifyAll += " " + ShellWord(camera.avi.filename().string());
    if (request.manifest) {
        text << "Check everything (in this folder): scenetool verify"
             << " --source " << ShellWord(std::filesystem::absolute(request.source).string()) << verifyAll
             << "\n";
    } else {
        text << "Check everything: not possible, exported without --manifest\n";
    }
    for (const CameraOutcome& camera : outcome.cameras) {
        text << "\n"
             << camera.avi.filename().string() << "\n"
             << "  Camera: " << camera.camera << "\n"
             << "  Window: " << WindowText(request.from, request.to) << "\n"
             << "  Archives: " << camera.archives << "\n"
             << "  Frames recorded in the window: " << camera.framesRecorded << "\n"
             << "  Frames shown: " << camera.framesShown << "\n"
             << "  Frames written: " << camera.framesWritten << " (" << camera.noRecordingFrames
             << " of them \"" << kNoRecordingText << "\")\n"
             << "  Masks: " << MasksText(camera.masks, request.maskStyle) << "\n";
        if (request.manifest) {
            text << "  Check: scenetool verify --source "
                 << ShellWord(std::filesystem::absolute(request.source).string()) << " "
                 << ShellWord(camera.avi.filename().string()) << "\n";
        }
    }
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    std::filesystem::path temporary = contents;
    temporary += ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text.str();
        file.flush();
        if (!file) throw EWriteError("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, contents, error);
    if (error) throw EWriteError("cannot rename " + temporary.string() + ": " + error.message());
}

// One camera's clip.
class ClipWriter {
public:
    ClipWriter(const CaseRequest& request, TCompressor& compressor, OverlayCanvas& canvas,
               const TimeFormatter& timeFormatter, CaseExportView& view, std::int64_t& recordedDone,
               std::int64_t recordedTotal)
        : request_(request),
          compressor_(compressor),
          canvas_(canvas),
          timeFormatter_(timeFormatter),
          view_(view),
          recordedDone_(recordedDone),
          recordedTotal_(recordedTotal) {}

    // Writes the clip; false when a cancel stopped it (the partial file is gone).
    bool Write(const Planned& planned, const std::optional<evidence::ManifestHeader>& header,
               CameraOutcome& outcome) {
        const CameraRecording& camera = *planned.recording;
        masks_ = planned.masks;
        archives_.clear();
        for (const std::string& entry : camera.archives)
            archives_.push_back(std::make_unique<TSceneArchive>(request_.source / entry));

        ScheduleInput input{request_.from,     request_.to, request_.frameRate,    request_.maxGap,
                            request_.realtime, {},          camera.nextAfterWindow};
        input.captured.reserve(camera.frames.size());
        for (const FrameRef& frame : camera.frames) input.captured.push_back(frame.captured);
        const Schedule schedule = MakeSchedule(input);
        outcome.framesShown = schedule.framesShown;
        outcome.noRecordingFrames = schedule.noRecordingWrites;

        // The clip takes the size of the camera's first picture in the window.
        Load(camera.frames.front());
        const Bitmap& first = image_.DecodedBitmap();
        width_ = first.Width();
        height_ = first.Height();
        if (width_ <= 0 || height_ <= 0) throw Exception("the first frame in the window has no picture");

        EvidenceOutput evidence(canvas_, header);
        std::vector<EvidenceOutput::FixedDrawing> drawings;
        for (const Mask& mask : masks_) {
            const MaskStyle style = request_.maskStyle;
            const sourcejpeg::PixelRect rect = ClipToPicture(mask.rect);
            if (rect.Empty()) continue;
            drawings.emplace_back(rect, [rect, style](Bitmap& pixels, int left, int top) {
                PaintMask(pixels, left, top, rect, style);
            });
        }
        evidence.SetFixedDrawings(std::move(drawings));
        const AviObserverScope manifestFollowsTheAvi(compressor_, evidence);
        try {
            NoRecordingPicture(work_, 0);
            compressor_.PrepareCompressor(work_);
            compressor_.BeginAVI(planned.avi);
            compressor_.CompressBegin();
            std::int64_t recordedSeen = 0;
            for (const ScheduleRun& run : schedule.runs) {
                if (run.frame == ScheduleRun::kNoRecording) {
                    WriteNoRecording(run, evidence, outcome);
                } else {
                    const FrameRef& ref = camera.frames[static_cast<std::size_t>(run.frame)];
                    WriteRecorded(ref, camera.archives[static_cast<std::size_t>(ref.archive)], run, evidence,
                                  outcome);
                }
                if (view_.CancelRequested()) break;
                // Progress by the recorded frames of the window passed so far.
                const std::int64_t passed =
                    run.frame == ScheduleRun::kNoRecording ? recordedSeen : run.frame + 1;
                recordedDone_ += passed - recordedSeen;
                recordedSeen = passed;
                view_.Progress(recordedDone_, recordedTotal_, camera.name);
            }
            if (view_.CancelRequested()) {
                compressor_.DiscardAVI();
                compressor_.CompressEnd();
                return false;
            }
            recordedDone_ += static_cast<std::int64_t>(camera.frames.size()) - recordedSeen;
            compressor_.EndAVI();
            compressor_.CompressEnd();
        } catch (...) {
            compressor_.DiscardAVI();
            compressor_.CompressEnd();
            throw;
        }
        return true;
    }

private:
    sourcejpeg::PixelRect ClipToPicture(const sourcejpeg::PixelRect& rect) const {
        const int right =
            static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(rect.x) + rect.width, width_));
        const int bottom = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(rect.y) + rect.height, height_));
        if (rect.x >= right || rect.y >= bottom) return {};
        return {rect.x, rect.y, right - rect.x, bottom - rect.y};
    }

    void Load(const FrameRef& ref) {
        TSceneArchive& archive = *archives_[static_cast<std::size_t>(ref.archive)];
        // Both files stay open while the clip is written: all its frames come from one recording.
        archive.Hold();
        double time = 0;
        double gap = 0;
        archive.ReadFrame(ref.frame, image_, time, gap);
        captureTime_ = time;
    }

    void NoRecordingPicture(Bitmap& bitmap, std::int64_t slot) {
        bitmap = Bitmap(width_, height_, PixelFormat::Bgr24);
        for (int y = 0; y < height_; ++y)
            std::fill(bitmap.Row(y), bitmap.Row(y) + 3 * width_, kNoRecordingShade);
        canvas_.BeginDraw(bitmap);
        const TextExtentPx extent = canvas_.TextExtent(kNoRecordingText);
        canvas_.TextOut((width_ - extent.width) / 2, (height_ - extent.height) / 2, kNoRecordingText,
                        RgbColor{0xff, 0xff, 0xff});
        canvas_.EndDraw();
        const std::string stamp =
            request_.timeStamp
                ? CaptureTimeText(timeFormatter_,
                                  DateTimeOfMilliseconds(SlotTime(request_.from, slot, request_.frameRate)))
                : std::string();
        DrawOverlay(canvas_, bitmap, stamp);
    }

    void WriteNoRecording(const ScheduleRun& run, EvidenceOutput& evidence, CameraOutcome& outcome) {
        for (std::int64_t slot = run.firstSlot; slot < run.firstSlot + run.slots; ++slot) {
            NoRecordingPicture(work_, slot);
            compressor_.CompressBitmap(work_);
            compressor_.WriteFrame();
            // Each such frame stands for its own moment: one entry each.
            evidence.RecordNoRecording(
                DateTimeOfMilliseconds(SlotTime(request_.from, slot, request_.frameRate)), 1, 1);
            ++outcome.framesWritten;
            if (view_.CancelRequested()) return;
        }
    }

    void WriteRecorded(const FrameRef& ref, const std::string& archiveEntry, const ScheduleRun& run,
                       EvidenceOutput& evidence, CameraOutcome& outcome) {
        Load(ref);
        const auto writes = static_cast<std::int32_t>(std::min<std::int64_t>(run.slots, INT32_MAX));
        bool cleanReady = false;
        for (std::int32_t write = 0; write < writes; ++write) {
            const std::string stamp = request_.timeStamp
                                          ? TimeStampText(timeFormatter_, captureTime_, writes, write)
                                          : std::string();
            if (!evidence.CompressSourceFrame(compressor_, image_.JpegBytes(), write == 0, stamp)) {
                if (!cleanReady) {
                    PrepareClean();
                    cleanReady = true;
                }
                work_ = clean_;
                DrawOverlay(canvas_, work_, stamp);
                compressor_.CompressBitmap(work_);
            }
            compressor_.WriteFrame();
            evidence.RecordWrite(archiveEntry, ref.frame, captureTime_, write + 1, writes);
            ++outcome.framesWritten;
            if (view_.CancelRequested()) return;
        }
    }

    // The decoded picture at the clip's size with the masks painted on.
    void PrepareClean() {
        const Bitmap& decoded = image_.DecodedBitmap();
        if (decoded.Empty()) throw Exception("frame without a picture");
        if (decoded.Width() != width_ || decoded.Height() != height_) {
            // A picture of another size is scaled to the clip's, so nothing is dropped.
            scaleSource_.AssignAs24Bit(decoded);
            scaler_.Scale(scaleSource_, clean_, width_, height_);
        } else {
            clean_.AssignAs24Bit(decoded);
        }
        for (const Mask& mask : masks_) PaintMask(clean_, 0, 0, ClipToPicture(mask.rect), request_.maskStyle);
    }

    const CaseRequest& request_;
    TCompressor& compressor_;
    OverlayCanvas& canvas_;
    const TimeFormatter& timeFormatter_;
    CaseExportView& view_;
    std::int64_t& recordedDone_;
    std::int64_t recordedTotal_;

    std::vector<std::unique_ptr<TSceneArchive>> archives_;
    std::vector<Mask> masks_;
    TJPEGImage image_;
    double captureTime_ = 0;
    int width_ = 0;
    int height_ = 0;
    Bitmap clean_;
    Bitmap work_;
    Bitmap scaleSource_;
    BitmapScaler scaler_;
};

std::optional<evidence::ManifestHeader> HeaderFor(const CaseRequest& request, const TCompressor& compressor,
                                                  const Planned& planned) {
    if (!request.manifest) return std::nullopt;
    evidence::ManifestHeader header;
    header.programVersion = request.programVersion;
    header.codec = compressor.ShortName();
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    const auto text = [](const std::string& value) { return nlohmann::json(value).dump(); };
    header.settings = {{"frame_rate", std::to_string(request.frameRate)},
                       {"quality_percent", std::to_string(request.qualityPercent)},
                       {"key_frame_interval", std::to_string(request.keyFrameInterval)},
                       {"time_stamp", flag(request.timeStamp)},
                       {"real_time", flag(request.realtime)},
                       {"one_avi_per_day", "false"},
                       {"camera", text(planned.recording->name)},
                       {"window_from", text(FormatMilliseconds(request.from))},
                       {"window_to", text(FormatMilliseconds(request.to))},
                       {"max_gap_ms", std::to_string(request.maxGap)}};
    // The masks as given, so that whoever checks the video knows which rectangles were hidden.
    nlohmann::json masks = nlohmann::json::array();
    for (const Mask& mask : planned.masks)
        masks.push_back({mask.rect.x, mask.rect.y, mask.rect.width, mask.rect.height});
    header.settings.emplace_back("masks", masks.dump());
    header.settings.emplace_back("mask_style", text(std::string(MaskStyleName(request.maskStyle))));
    std::error_code error;
    header.sourceFolder = std::filesystem::absolute(request.source, error);
    if (error) header.sourceFolder = request.source;
    return header;
}

}  // namespace

bool CaseOutcome::Succeeded() const {
    if (cancelled || !problems.empty()) return false;
    return std::all_of(cameras.begin(), cameras.end(),
                       [](const CameraOutcome& camera) { return camera.complete; });
}

std::string CaseSettingsText(const CaseRequest& request, const std::string& codec) {
    std::string text = "from=" + FormatMilliseconds(request.from) + " to=" + FormatMilliseconds(request.to);
    for (const std::string& glob : request.only) text += " only=" + ShellWord(glob);
    for (const Mask& mask : request.masks) text += " mask=" + ShellWord(mask.text);
    text += " mask-style=" + std::string(MaskStyleName(request.maskStyle));
    text += " max-gap-ms=" + std::to_string(request.maxGap);
    text += " codec=" + ShellWord(codec) + " fps=" + std::to_string(request.frameRate) +
            " quality=" + std::to_string(request.qualityPercent) +
            " keyframe-interval=" + std::to_string(request.keyFrameInterval);
    text += std::string(" timestamp=") + (request.timeStamp ? "yes" : "no");
    text += std::string(" realtime=") + (request.realtime ? "yes" : "no");
    text += std::string(" manifest=") + (request.manifest ? "yes" : "no");
    return text;
}

CaseOutcome ExportCase(const CaseRequest& request, TCompressor& compressor, OverlayCanvas& canvas,
                       const TimeFormatter& timeFormatter, CaseExportView& view) {
    if (request.to < request.from) throw Exception("the window ends before it starts");
    WindowScan scan = ScanWindow(request.source, request.from, request.to, request.only);
    CaseOutcome outcome;
    outcome.problems = scan.problems;
    if (scan.cameras.empty()) {
        throw Exception("no camera recorded between " + WindowText(request.from, request.to) +
                        (request.only.empty() ? std::string() : " among the cameras chosen"));
    }
    std::vector<Planned> planned;
    std::map<std::string, std::string> names;  // AVI name -> camera
    for (const CameraRecording& camera : scan.cameras) {
        const std::string name = AviNameOf(camera.name);
        const auto [found, added] = names.emplace(name, camera.name);
        if (!added)
            throw Exception("cameras " + found->second + " and " + camera.name +
                            " would both be written to " + name);
        planned.push_back({&camera, request.outDir / name, MasksFor(request.masks, camera.name)});
    }
    const std::string settings = CaseSettingsText(request, compressor.ShortName());
    if (UpToDate(request, planned, settings) && outcome.problems.empty()) {
        outcome.upToDate = true;
        for (const Planned& camera : planned) {
            CameraOutcome done;
            done.camera = camera.recording->name;
            done.avi = camera.avi;
            done.complete = true;
            outcome.cameras.push_back(std::move(done));
        }
        outcome.contents = request.outDir / kContentsFileName;
        return outcome;
    }
    CheckCaseFolder(request, planned, settings);
    std::filesystem::create_directories(request.outDir);

    compressor.SetActive(true);
    if (!compressor.Active())
        throw Exception("Video codec " + compressor.DisplayText() + " cannot be opened");
    compressor.SetQuality(request.qualityPercent * 100);
    compressor.SetKeyFrameRate(request.keyFrameInterval > 0 ? request.keyFrameInterval : request.frameRate);
    compressor.SetFrameRate(request.frameRate);

    std::int64_t recordedTotal = 0;
    for (const Planned& camera : planned)
        recordedTotal += static_cast<std::int64_t>(camera.recording->frames.size());
    std::int64_t recordedDone = 0;
    ClipWriter writer(request, compressor, canvas, timeFormatter, view, recordedDone, recordedTotal);
    for (const Planned& camera : planned) {
        CameraOutcome result;
        result.camera = camera.recording->name;
        result.avi = camera.avi;
        result.archives = static_cast<std::int64_t>(camera.recording->archives.size());
        result.framesRecorded = static_cast<std::int64_t>(camera.recording->frames.size());
        result.masks = camera.masks;
        try {
            result.complete = writer.Write(camera, HeaderFor(request, compressor, camera), result);
        } catch (const std::exception& error) {
            result.failure = error.what();
        }
        outcome.cameras.push_back(std::move(result));
        if (view.CancelRequested()) {
            outcome.cancelled = true;
            break;
        }
    }
    if (outcome.Succeeded()) {
        WriteContents(request, settings, outcome);
        outcome.contents = request.outDir / kContentsFileName;
    }
    return outcome;
}

}  // namespace camvex::caseexport
