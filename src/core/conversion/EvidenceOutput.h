// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a conversion run adds for footage that is handed over: frames that keep the camera's own
// JPEG data when the codec takes JPEG frames (mjpeg-source), and the manifest beside every AVI.
//
// Per write the run calls CompressSourceFrame; when it answers false the run draws the overlay
// on its work bitmap and compresses that as usual. After the write, RecordWrite adds the frame
// to the manifest. The manifest follows its AVI (this object observes the compressor's AVI file):
// begun with it, committed just before the complete AVI takes its final name, removed with it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compressor/AviObserver.h"
#include "evidence/Manifest.h"
#include "evidence/SshSignature.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex {

class ConversionSettings;
class OverlayCanvas;
class TimeFormatter;
class TCompressor;

// The manifest header a run's settings give, or nothing when the run writes no manifests.
[[nodiscard]] std::optional<evidence::ManifestHeader> ManifestHeaderOf(const ConversionSettings& settings,
                                                                       const TCompressor& compressor,
                                                                       OverlayCanvas& canvas,
                                                                       const TimeFormatter& formatter);

class EvidenceOutput : public AviObserver {
public:
    // `manifest` holds the header of every manifest, or nothing when no manifests are written.
    // With a signing key, every manifest is signed; a key that cannot sign fails here, before any
    // file is written.
    EvidenceOutput(OverlayCanvas& canvas, std::optional<evidence::ManifestHeader> manifest,
                   const std::string& signingKey = {});
    ~EvidenceOutput() override;
    EvidenceOutput(const EvidenceOutput&) = delete;
    EvidenceOutput& operator=(const EvidenceOutput&) = delete;

    // A new AVI has begun; `finalName` is the name it gets when complete.
    void AviBegun(const std::filesystem::path& finalName) override;
    // Compresses one write of a source frame as its own JPEG data with the overlay drawn in, when
    // the codec takes JPEG frames and the frame can keep its data; false: the caller draws and
    // compresses the bitmap. `firstWrite` starts a new source frame.
    [[nodiscard]] bool CompressSourceFrame(TCompressor& compressor, std::span<const std::uint8_t> jpeg,
                                           bool firstWrite, const std::string& timeStamp);
    // Rectangles every frame of the next AVIs hides (privacy masks), each with what paints it. A
    // source-preserving frame has them drawn into its blocks under them alone, and its manifest
    // entry lists them as masked. The caller paints them itself on frames that
    // are compressed as bitmaps.
    using FixedDrawing = std::pair<sourcejpeg::PixelRect, sourcejpeg::BandPainter>;
    void SetFixedDrawings(std::vector<FixedDrawing> drawings) { fixedDrawings_ = std::move(drawings); }
    // Adds the write just made to the manifest (nothing without one).
    void RecordWrite(const std::string& archive, std::int32_t sourceFrame, double captureTime,
                     std::int32_t repetition, std::int32_t repetitions);
    // Adds a write that shows no recorded frame (a picture saying that nothing was recorded at
    // `slotTime`) to the manifest.
    void RecordNoRecording(double slotTime, std::int32_t repetition, std::int32_t repetitions);
    // The AVI is complete under its temporary name: its manifest is hashed from it and put in
    // place first, so the AVI never appears without it.
    void AviFinishing(const std::filesystem::path& content, const std::filesystem::path& finalName) override;
    void AviCompleted(const std::filesystem::path& finalName) override;
    // The AVI was not completed: its manifest goes as well.
    void AviDiscarded(const std::filesystem::path& finalName) override;
    // Removes the manifest of an AVI this run completed and then deleted.
    static void RemoveManifestOf(const std::filesystem::path& avi);

    [[nodiscard]] bool WritesManifests() const { return header_.has_value(); }

private:
    OverlayCanvas& canvas_;
    std::optional<evidence::ManifestHeader> header_;
    std::unique_ptr<evidence::ManifestSigner> signer_;
    std::unique_ptr<evidence::ManifestWriter> manifest_;
    sourcejpeg::SourceFrameWriter writer_;
    // The current source frame: its hash, whether it keeps its data (and why not), its watermark.
    std::string sourceSha256_;
    bool preserving_ = false;
    std::string reason_;
    sourcejpeg::PixelRect watermark_;
    sourcejpeg::PixelRect lastStamp_;
    std::vector<FixedDrawing> fixedDrawings_;
};

// Makes the evidence output observe the compressor's AVI files while it lives.
class AviObserverScope {
public:
    AviObserverScope(TCompressor& compressor, EvidenceOutput& evidence);
    ~AviObserverScope();
    AviObserverScope(const AviObserverScope&) = delete;
    AviObserverScope& operator=(const AviObserverScope&) = delete;

private:
    TCompressor& compressor_;
};

}  // namespace camvex
