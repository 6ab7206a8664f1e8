// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manifest beside an AVI ("NAME.avi.manifest.json"): which program and settings made the
// video, the video's SHA-256 and size, and for every video frame the recorded frame it shows,
// the hash of that frame's JPEG bytes and how the video frame was made. It lets whoever receives
// the footage check that the video is the one the program wrote and that it shows the recording.
//
// The frames are streamed to a temporary file as they are written (memory stays flat for any
// length). The temporary file is made like the AVI's own: exclusive, never through a planted link,
// under a unique name short enough for any final name. Commit hashes the finished AVI while it is
// still under its temporary name, completes the manifest and renames it into place, so the AVI's
// rename comes last: a complete AVI never stands beside a missing or older manifest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avi/PartialAviFile.h"
#include "sourcejpeg/BlockGeometry.h"

namespace camvex::evidence {

class ManifestSigner;

inline constexpr const char* kManifestFormat = "camvex-avi-manifest/1";
inline constexpr const char* kSourcePreserving = "source-preserving";
inline constexpr const char* kReencoded = "re-encoded";

struct ManifestHeader {
    std::string programVersion;
    std::string codec;
    // Settings as name and JSON value text ("25", "true", "\"text\"").
    std::vector<std::pair<std::string, std::string>> settings;
    std::filesystem::path sourceFolder;
    // What drew the texts and how the time stamp was formatted, so a check can draw them again.
    std::string renderer;
    std::string locale;
    std::string dateFormat;
    std::string timeFormat;
};

struct ManifestFrame {
    std::string sourceArchive;  // relative to the source folder, '/' separated
    std::int32_t sourceFrame = 0;
    double captureTime = 0;  // DateTime (local time)
    std::int32_t repetition = 1;
    std::int32_t repetitions = 1;
    std::string sourceSha256;
    bool sourcePreserving = false;
    std::string reason;  // why the frame was encoded again (empty when source-preserving)
    std::vector<sourcejpeg::PixelRect> drawn;
    // Rectangles hidden under privacy masks (source-preserving frames only): their blocks are
    // redrawn from the mask options the header's settings hold ("masks", "mask_style"), so a
    // checker can recompute them.
    std::vector<sourcejpeg::PixelRect> masked;
};

// "NAME.avi.manifest.json" for "NAME.avi".
[[nodiscard]] std::filesystem::path ManifestPathFor(const std::filesystem::path& aviPath);

// A DateTime of local time in ISO 8601 with milliseconds and the local offset at that moment,
// e.g. "2026-03-29T02:30:00.125+02:00"; empty for a time that is no calendar date.
[[nodiscard]] std::string IsoLocalTime(double dateTime);

// True when the manifest beside `avi` names that file with its present size and SHA-256 (the AVI
// is read in full only when the size matches). A missing, unreadable or foreign manifest: false.
[[nodiscard]] bool ManifestMatches(const std::filesystem::path& avi);

class ManifestWriter {
public:
    // Creates the temporary file beside the AVI's final name. Throws an Exception with the system's
    // reason when it cannot be created or another run is writing this manifest.
    // With a signer, Commit puts the manifest's signature ("NAME.avi.manifest.json.sig") beside it
    // first; without one, a signature of an older manifest of the name is removed.
    ManifestWriter(const std::filesystem::path& aviPath, const ManifestHeader& header,
                   const ManifestSigner* signer = nullptr);
    // Removes the temporary file unless the manifest was committed.
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    void AddFrame(const ManifestFrame& frame);
    // The AVI is complete in `aviContent` (its temporary file, or its final name): hashes it,
    // completes the manifest, makes it durable and renames it to its final name.
    void Commit(const std::filesystem::path& aviContent);
    // The same with the AVI already under its final name.
    void Commit() { Commit(aviPath_); }
    // Drops the unfinished manifest (its AVI was not completed); a manifest of an older AVI of the
    // same name stays with that AVI.
    void Discard();

    [[nodiscard]] std::int64_t FrameCount() const { return frameCount_; }

private:
    void Put(const std::string& text);
    void Flush();

    std::filesystem::path aviPath_;
    const ManifestSigner* signer_;
    std::optional<PartialAviFile> file_;
    std::string buffer_;
    std::int64_t frameCount_ = 0;
};

}  // namespace camvex::evidence
