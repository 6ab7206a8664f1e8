// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/ClipWriter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "caseexport/ExportSchedule.h"
#include "caseexport/MaskPainter.h"
#include "compressor/TCompressor.h"
#include "conversion/BitmapScaler.h"
#include "conversion/EvidenceOutput.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "evidence/Manifest.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace camvex::caseexport {
namespace {

// Grey level written into all three channels of every pixel of a "no recording" picture.
constexpr std::uint8_t kNoRecordingShade = 0x18;

// Returns nullopt when no manifest is requested. Each setting value is stored as text: numbers and
// booleans as written, strings passed through JSON so quotes and backslashes come out escaped, for
// example camera north/gate as "\"north/gate\"".
std::optional<evidence::ManifestHeader> ManifestHeaderFor(const CaseRequest& request,
                                                          const TCompressor& compressor,
                                                          const PlannedClip& planned, OverlayCanvas& canvas,
                                                          const TimeFormatter& timeFormatter) {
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
    // Each mask is recorded as [x, y, width, height] exactly as parsed, not as clipped to the
    // picture.
    for (const Mask& mask : planned.masks)
        masks.push_back({mask.rect.x, mask.rect.y, mask.rect.width, mask.rect.height});
    header.settings.emplace_back("masks", masks.dump());
    header.settings.emplace_back("mask_style", text(std::string(MaskStyleName(request.maskStyle))));
    // What drew the texts, so that a check can draw them again.
    header.renderer = canvas.RendererName();
    header.locale = timeFormatter.LocaleName();
    header.dateFormat = timeFormatter.DateFormat();
    header.timeFormat = timeFormatter.TimeFormat();
    // The error_code form keeps a failing absolute() from throwing; the folder is then recorded as
    // given.
    std::error_code error;
    header.sourceFolder = std::filesystem::absolute(request.source, error);
    if (error) header.sourceFolder = request.source;
    return header;
}

// One camera's clip.
class ClipWriter {
public:
    // Only references are kept, so the request, compressor, canvas, formatter, view and progress
    // must all outlive the writer.
    ClipWriter(const CaseRequest& request, TCompressor& compressor, OverlayCanvas& canvas,
               const TimeFormatter& timeFormatter, CaseExportView& view, ClipProgress& progress)
        : request_(request),
          compressor_(compressor),
          canvas_(canvas),
          timeFormatter_(timeFormatter),
          view_(view),
          progress_(progress) {}

    // Writes the clip; false when a cancel stopped it (the partial file is gone).
    bool Write(const PlannedClip& planned, const std::optional<evidence::ManifestHeader>& header,
               CameraOutcome& outcome) {
        const CameraRecording& camera = *planned.recording;
        masks_ = planned.masks;
        archives_.clear();
        // One archive object per path, in the same order as camera.archives, so FrameRef::archive
        // indexes both vectors.
        for (const std::string& entry : camera.archives)
            archives_.push_back(std::make_unique<TSceneArchive>(request_.source / entry));

        // Fields in declaration order: from, to, frame rate, max gap, realtime, captures (filled
        // below), and the first capture after the window.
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

        EvidenceOutput evidence(canvas_, header, request_.signingKey);
        std::vector<EvidenceOutput::FixedDrawing> drawings;
        // Masks are clipped to the first picture's size. A mask lying wholly outside it is
        // dropped, not passed on.
        for (const Mask& mask : masks_) {
            const MaskStyle style = request_.maskStyle;
            const sourcejpeg::PixelRect rect = ClipToPicture(mask.rect);
            if (rect.Empty()) continue;
            drawings.emplace_back(rect, [rect, style](Bitmap& pixels, int left, int top) {
                PaintMask(pixels, left, top, rect, style);
            });
        }
        evidence.SetFixedDrawings(std::move(drawings));
        // Declared outside the try, so it is still alive on the EndAVI path, the cancel path and
        // the discard path alike.
        const AviObserverScope manifestFollowsTheAvi(compressor_, evidence);
        try {
            // Slot 0's "no recording" picture is drawn first, so PrepareCompressor is configured
            // from a Bgr24 picture of the clip's size before any frame is written.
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
                // Cancel is also checked inside both write loops, which return early, so this
                // break can follow a run that was only partly written.
                if (view_.CancelRequested()) break;
                // Progress by the recorded frames of the window passed so far.
                const std::int64_t passed =
                    run.frame == ScheduleRun::kNoRecording ? recordedSeen : run.frame + 1;
                progress_.done += passed - recordedSeen;
                recordedSeen = passed;
                view_.Progress(progress_.done, progress_.total, camera.name);
            }
            // On cancel, the AVI is discarded before compression ends, and false tells the caller
            // that no clip exists.
            if (view_.CancelRequested()) {
                compressor_.DiscardAVI();
                compressor_.CompressEnd();
                return false;
            }
            // Adds the frames no run reached, such as trailing skipped frames, so a finished
            // camera adds exactly frames.size() to done.
            progress_.done += static_cast<std::int64_t>(camera.frames.size()) - recordedSeen;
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
    // Clamps the right and bottom edges to the picture. The result is empty when the rectangle
    // starts at or beyond an edge. With width_ 640, x 600 and width 100 give a width of 40.
    sourcejpeg::PixelRect ClipToPicture(const sourcejpeg::PixelRect& rect) const {
        const int right =
            static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(rect.x) + rect.width, width_));
        const int bottom = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(rect.y) + rect.height, height_));
        if (rect.x >= right || rect.y >= bottom) return {};
        return {rect.x, rect.y, right - rect.x, bottom - rect.y};
    }

    // Reads the referenced frame into image_ and keeps its capture time in days. The gap value
    // read alongside is unused.
    void Load(const FrameRef& ref) {
        TSceneArchive& archive = *archives_[static_cast<std::size_t>(ref.archive)];
        // Both files stay open while the clip is written: all its frames come from one recording.
        archive.Hold();
        double time = 0;
        double gap = 0;
        archive.ReadFrame(ref.frame, image_, time, gap);
        captureTime_ = time;
    }

    // Fills each row's 3 * width bytes with the shade and centres the white text. When time stamps
    // are on, it stamps the slot's own time, not a capture time.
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

    // Writes every slot of the run as its own frame and checks for cancel after each one.
    void WriteNoRecording(const ScheduleRun& run, EvidenceOutput& evidence, CameraOutcome& outcome) {
        for (std::int64_t slot = run.firstSlot; slot < run.firstSlot + run.slotCount; ++slot) {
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

    // Writes one recorded frame run.slotCount times, capped at INT32_MAX. Each write first offers
    // the source JPEG to EvidenceOutput. Only when that is declined is the masked, decoded picture
    // built, once per frame, and copied into work_ for each write, so stamps never pile up on one
    // picture.
    void WriteRecorded(const FrameRef& ref, const std::string& archiveEntry, const ScheduleRun& run,
                       EvidenceOutput& evidence, CameraOutcome& outcome) {
        Load(ref);
        const auto writes = static_cast<std::int32_t>(std::min<std::int64_t>(run.slotCount, INT32_MAX));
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
            // Copies are counted from 1: write + 1 of writes.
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
    ClipProgress& progress_;

    // Per-clip state, refilled by Write. clean_ holds the masked picture of the current frame, and
    // work_ is the picture actually compressed.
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

}  // namespace

bool WriteClip(const CaseRequest& request, const PlannedClip& planned, TCompressor& compressor,
               OverlayCanvas& canvas, const TimeFormatter& timeFormatter, CaseExportView& view,
               ClipProgress& progress, CameraOutcome& outcome) {
    ClipWriter writer(request, compressor, canvas, timeFormatter, view, progress);
    return writer.Write(planned, ManifestHeaderFor(request, compressor, planned, canvas, timeFormatter),
                        outcome);
}

}  // namespace camvex::caseexport
