// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manifest beside an AVI ("NAME.avi.manifest.json"): which program and settings made the
// video, the video's SHA-256 and size, and for every video frame the recorded frame it shows,
// the hash of that frame's JPEG bytes and how the video frame was made. It lets whoever receives
// the footage check that the video is the one the program wrote and that it shows the recording.
//
// The frames are streamed to a temporary file as they are written (memory stays flat for any
// length); Commit hashes the finished AVI, completes the file and gives it its final name.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sourcejpeg/BlockGeometry.h"

namespace camvex::evidence {

inline constexpr const char* kManifestFormat = "camvex-avi-manifest/1";
inline constexpr const char* kSourcePreserving = "source-preserving";
inline constexpr const char* kReencoded = "re-encoded";

struct ManifestHeader {
    std::string programVersion;
    std::string codec;
    // Settings as name and JSON value text ("25", "true", "\"text\"").
    std::vector<std::pair<std::string, std::string>> settings;
    std::filesystem::path sourceFolder;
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

class ManifestWriter {
public:
    // Opens the temporary file beside the AVI's final name. Throws EFCreateError-like Exception.
    ManifestWriter(const std::filesystem::path& aviPath, const ManifestHeader& header);
    // Removes the temporary file unless the manifest was committed.
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    void AddFrame(const ManifestFrame& frame);
    // The AVI is complete under its final name: hashes it, completes the manifest, flushes it to
    // the disk and renames it to its final name.
    void Commit();
    // Drops the unfinished manifest (its AVI was not completed); a manifest of an older AVI of the
    // same name stays with that AVI.
    void Discard();

    [[nodiscard]] std::int64_t FrameCount() const { return frameCount_; }

private:
    void Put(const std::string& text);

    std::filesystem::path aviPath_;
    std::filesystem::path temporaryPath_;
    std::FILE* file_ = nullptr;
    std::int64_t frameCount_ = 0;
    bool committed_ = false;
};

}  // namespace camvex::evidence
