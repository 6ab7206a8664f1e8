// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/EvidenceOutput.h"

#include <algorithm>
#include <system_error>

#include "base/Errors.h"
#include "compressor/TCompressor.h"
#include "conversion/ConversionSettings.h"
#include "conversion/OverlayCanvas.h"
#include "conversion/SourceOverlay.h"
#include "evidence/Sha256.h"

namespace camvex {

std::optional<evidence::ManifestHeader> ManifestHeaderOf(const ConversionSettings& settings,
                                                         const TCompressor& compressor, OverlayCanvas& canvas,
                                                         const TimeFormatter& formatter) {
    // Without manifests the caller gets nothing, so EvidenceOutput keeps no header and every
    // manifest step it takes becomes a no-op (WritesManifests answers false).
    if (!settings.WriteManifest()) return std::nullopt;
    evidence::ManifestHeader header;
    header.programVersion = settings.ProgramVersion();
    header.codec = compressor.ShortName();
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    // Records the settings that shape the written frames: numbers in decimal (a frame rate of 25
    // gives "25"), switches as the words "true" or "false".
    header.settings = {{"frame_rate", std::to_string(settings.FrameRate())},
                       {"quality_percent", std::to_string(settings.QualityPercent())},
                       {"key_frame_interval", std::to_string(settings.KeyFrameInterval())},
                       {"time_stamp", flag(settings.UseTimeStamp())},
                       {"real_time", flag(settings.Realtime())},
                       {"one_avi_per_day", flag(settings.OneAviPerDay())}};
    // Names what draws the overlay text and the formats its time stamps follow, so an entry's
    // drawn text can be told apart from the camera's picture.
    header.renderer = canvas.RendererName();
    header.locale = formatter.LocaleName();
    header.dateFormat = formatter.DateFormat();
    header.timeFormat = formatter.TimeFormat();
    // The absolute path when it can be made; if that fails, the setting as given, so this step
    // never stops the header.
    std::error_code error;
    header.sourceFolder = std::filesystem::absolute(settings.SourceDir(), error);
    if (error) header.sourceFolder = settings.SourceDir();
    return header;
}

EvidenceOutput::EvidenceOutput(OverlayCanvas& canvas, std::optional<evidence::ManifestHeader> manifest,
                               const std::string& signingKey)
    : canvas_(canvas), header_(std::move(manifest)) {
    // A signer exists only when manifests are written; without a header the key is not used at
    // all.
    if (header_ && !signingKey.empty()) signer_ = std::make_unique<evidence::ManifestSigner>(signingKey);
}

EvidenceOutput::~EvidenceOutput() = default;

void EvidenceOutput::AviBegun(const std::filesystem::path& finalName) {
    // Every AVI starts with a reset source frame writer and a manifest of its own, so no state of
    // an earlier AVI reaches the new one's frames or entries.
    writer_.Reset();
    manifest_.reset();
    if (header_) manifest_ = std::make_unique<evidence::ManifestWriter>(finalName, *header_, signer_.get());
}

bool EvidenceOutput::CompressSourceFrame(TCompressor& compressor, std::span<const std::uint8_t> jpeg,
                                         bool firstWrite, const std::string& timeStamp) {
    // Whether a frame keeps its data is decided once, at its first write; later writes of the same
    // source frame reuse preserving_, reason_ and the loaded writer and only draw a new time
    // stamp.
    if (firstWrite) {
        // The hash is taken only when manifests are written, since only manifest entries use it.
        if (header_) sourceSha256_ = evidence::Sha256Hex(jpeg);
        // Cleared before any check, so an unsupported codec or a failed load leaves the frame on
        // the bitmap path.
        preserving_ = false;
        if (!compressor.TakesJpegFrames()) {
            reason_ = "codec " + compressor.ShortName() + " encodes every frame again";
        } else {
            try {
                const sourcejpeg::Fallback fallback = writer_.Load(jpeg);
                // Only Fallback::None keeps the data; any other fallback's text becomes the reason
                // every entry of this frame records.
                preserving_ = fallback == sourcejpeg::Fallback::None;
                reason_ = std::string(sourcejpeg::FallbackText(fallback));
                if (preserving_) {
                    // Masks first, so that the watermark and the time stamp stay readable on them.
                    for (const auto& [rect, painter] : fixedDrawings_) writer_.DrawFixed(rect, painter);
                    watermark_ = DrawSourceWatermark(writer_, canvas_);
                }
            } catch (const Exception& error) {
                // A camvex Exception from loading is not fatal: its message becomes the reason and
                // the frame is compressed as a bitmap instead; other exception types propagate.
                reason_ = std::string("source data unreadable: ") + error.what();
            }
        }
    }
    // False tells the caller to draw the overlay on its bitmap and compress that.
    if (!preserving_) return false;
    // lastStamp_ goes along with the time stamp; RecordWrite later lists it as drawn when it is
    // not empty.
    compressor.CompressJpeg(WriteSourceFrame(writer_, canvas_, timeStamp, lastStamp_));
    return true;
}

void EvidenceOutput::RecordWrite(const std::string& archive, std::int32_t sourceFrame, double captureTime,
                                 std::int32_t repetition, std::int32_t repetitions) {
    // No manifest for the current AVI means nothing is recorded.
    if (!manifest_) return;
    evidence::ManifestFrame frame;
    // The run's entries start with a separator; the manifest names archives relative to the folder.
    frame.sourceArchive = archive.substr(std::min(archive.find_first_not_of("/\\"), archive.size()));
    frame.sourceFrame = sourceFrame;
    frame.captureTime = captureTime;
    frame.repetition = repetition;
    frame.repetitions = repetitions;
    frame.sourceSha256 = sourceSha256_;
    frame.sourcePreserving = preserving_;
    // A preserving entry lists the watermark, every mask and a drawn time stamp; a bitmap entry
    // carries only the reason it was not preserved.
    if (preserving_) {
        frame.drawn = {watermark_};
        for (const auto& drawing : fixedDrawings_) frame.masked.push_back(drawing.first);
        if (!lastStamp_.Empty()) frame.drawn.push_back(lastStamp_);
    } else {
        frame.reason = reason_;
    }
    manifest_->AddFrame(frame);
}

void EvidenceOutput::RecordNoRecording(double slotTime, std::int32_t repetition, std::int32_t repetitions) {
    if (!manifest_) return;
    evidence::ManifestFrame frame;
    // -1 marks an entry without a source frame, so it carries no archive or hash.
    frame.sourceFrame = -1;
    frame.captureTime = slotTime;
    frame.repetition = repetition;
    frame.repetitions = repetitions;
    frame.reason = "no recording";
    manifest_->AddFrame(frame);
}

void EvidenceOutput::AviFinishing(const std::filesystem::path& content,
                                  const std::filesystem::path& /*finalName*/) {
    if (!manifest_) return;
    // Moved out before Commit, so manifest_ is already empty if Commit throws and a following
    // AviDiscarded or AviBegun does not act on it again.
    const auto manifest = std::move(manifest_);
    manifest->Commit(content);
}

// Nothing left to do: the manifest was committed in AviFinishing.
void EvidenceOutput::AviCompleted(const std::filesystem::path& /*finalName*/) {}

void EvidenceOutput::AviDiscarded(const std::filesystem::path& /*finalName*/) {
    // An older AVI of that name stays as it was, and so does its manifest.
    if (!manifest_) return;
    // Moved out first for the same reason as in AviFinishing.
    const auto manifest = std::move(manifest_);
    manifest->Discard();
}

AviObserverScope::AviObserverScope(TCompressor& compressor, EvidenceOutput& evidence)
    : compressor_(compressor) {
    compressor_.SetAviObserver(&evidence);
}

// Detaches when the scope ends, so the compressor is not left pointing at the evidence output.
AviObserverScope::~AviObserverScope() { compressor_.SetAviObserver(nullptr); }

void EvidenceOutput::RemoveManifestOf(const std::filesystem::path& avi) {
    std::error_code ignored;
    // Errors are ignored: an AVI written without a manifest has none to remove.
    std::filesystem::remove(evidence::ManifestPathFor(avi), ignored);
}

}  // namespace camvex
