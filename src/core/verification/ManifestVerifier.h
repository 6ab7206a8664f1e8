// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks an AVI against its manifest without taking the manifest's word for anything it can work
// out itself. The file's hash and size; then, from the recordings: which recorded frame every
// video frame shows and how often (the archives' index and the schedule of the program), the
// capture times, the recorded frames' hashes, and which frames keep the camera's data. A kept frame
// is made again from the recorded frame with its texts drawn again and must be the same bytes; a
// frame encoded again is decoded and compared with the recorded frame with its texts drawn.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camvex {
class OverlayCanvas;
class TimeFormatter;
}  // namespace camvex

namespace camvex::evidence {

struct VerifyOptions {
    // Where the source archives lie now (default: the source folder the manifest names). Archive
    // names are followed only inside it.
    std::optional<std::filesystem::path> sourceFolder;
    // Draws the texts again; without one (or when the manifest names another renderer), the drawn
    // blocks are not re-checked.
    OverlayCanvas* canvas = nullptr;
    // Makes the time-stamp formatter the manifest names (locale, date format, time format).
    std::function<std::unique_ptr<TimeFormatter>(const std::string&, const std::string&, const std::string&)>
        formatter;
    // The keys whose signatures are accepted (OpenSSH's allowed-signers file). With it, a manifest
    // must carry a matching signature ("NAME.avi.manifest.json.sig").
    std::optional<std::filesystem::path> allowedSigners;
};

enum class VerifyStatus {
    Ok,                 // every check holds, the drawn texts included
    StampNotRechecked,  // everything else holds; the drawn texts could not be drawn again exactly
    NotVerified,        // nothing failed, but recordings could not be reached: not verified against them
    Failed,             // a check failed: the video or its manifest is not what the program wrote
};

struct VerifyReport {
    std::filesystem::path avi;
    std::int64_t aviFrames = 0;
    std::int64_t manifestFrames = 0;
    std::int64_t sourceFramesChecked = 0;
    std::int64_t coefficientFramesChecked = 0;  // kept frames checked
    std::int64_t stampsChecked = 0;             // frames whose drawn texts were drawn again and matched
    std::int64_t picturesCompared = 0;          // frames encoded again, compared with the recording
    std::int64_t sourceFramesUnreachable = 0;
    std::int64_t picturesNotCompared = 0;  // frames encoded again whose picture could not be compared
    std::vector<std::string> problems;     // empty: everything checked holds
    std::string stampNotRechecked;         // why the drawn texts were not drawn again (empty: they were)
    // Who signed the manifest and the key's fingerprint, when the signature was checked.
    std::string signer;
    std::string signerFingerprint;
    bool signaturePresent = false;

    [[nodiscard]] VerifyStatus Status() const;
    [[nodiscard]] bool Ok() const { return Status() == VerifyStatus::Ok; }
};

// The status as the user reads it: "OK", "FAIL", "not verified against the recordings",
// "stamp not re-checked".
[[nodiscard]] const char* StatusText(VerifyStatus status);

// Never throws for a bad file: every failure becomes a problem in the report.
[[nodiscard]] VerifyReport VerifyAvi(const std::filesystem::path& avi, const VerifyOptions& options = {});

}  // namespace camvex::evidence
