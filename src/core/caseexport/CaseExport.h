// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export of one case: a time window from chosen cameras, one AVI per camera into a case folder
// together with their manifests and a CONTENTS.txt that says what each AVI holds. It drives the
// conversion's parts (reader, schedule, overlay, compressor, partial files, evidence output) for
// itself: every camera's clip has its own clock, the window's.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "caseexport/CaseScan.h"
#include "caseexport/CaseWindow.h"

namespace camvex {
class OverlayCanvas;
class TimeFormatter;
class TCompressor;
}  // namespace camvex

namespace camvex::caseexport {

inline constexpr const char* kContentsFileName = "CONTENTS.txt";
inline constexpr const char* kNoRecordingText = "no recording";

struct CaseRequest {
    std::filesystem::path source;
    std::filesystem::path outDir;
    Milliseconds from = 0;
    Milliseconds to = 0;
    std::vector<std::string> only;  // camera patterns; empty: every camera
    std::vector<Mask> masks;
    MaskStyle maskStyle = MaskStyle::Fill;
    Milliseconds maxGap = 10'000;
    int frameRate = 10;
    int qualityPercent = 90;
    int keyFrameInterval = 0;  // 0: one key frame a second
    bool realtime = true;
    bool timeStamp = true;
    bool manifest = false;
    std::string signingKey;  // an OpenSSH private key: every manifest is signed beside it
    bool force = false;      // write into a case folder that holds other files
    std::string programVersion;
};

// What the run reports while it works, and how it learns of a cancel.
class CaseExportView {
public:
    virtual ~CaseExportView() = default;
    // After every write: recorded frames of the window done so far, of all.
    virtual void Progress(std::int64_t recordedDone, std::int64_t recordedTotal,
                          const std::string& camera) = 0;
    [[nodiscard]] virtual bool CancelRequested() = 0;
};

struct CameraOutcome {
    std::string camera;
    std::filesystem::path avi;
    std::int64_t archives = 0;
    std::int64_t framesRecorded = 0;  // captured within the window
    std::int64_t framesShown = 0;     // of those, shown in the clip
    std::int64_t framesWritten = 0;   // frames of the clip
    std::int64_t noRecordingFrames = 0;
    std::vector<Mask> masks;
    bool complete = false;
    std::string failure;
};

struct CaseOutcome {
    std::vector<CameraOutcome> cameras;
    std::vector<ScanProblem> problems;
    bool upToDate = false;  // the case folder already held this export: nothing was written
    bool cancelled = false;
    std::filesystem::path contents;  // CONTENTS.txt once written
    [[nodiscard]] bool Succeeded() const;
};

// A text that names every setting the clips depend on: the same text means the same case folder.
[[nodiscard]] std::string CaseSettingsText(const CaseRequest& request, const std::string& codec);

// Fails (camvex::Exception) before anything is written: a window that ends before it starts, no
// camera recorded within it, a case folder holding other files without `force`, two cameras
// whose AVIs would have one name.
[[nodiscard]] CaseOutcome ExportCase(const CaseRequest& request, TCompressor& compressor,
                                     OverlayCanvas& canvas, const TimeFormatter& timeFormatter,
                                     CaseExportView& view);

}  // namespace camvex::caseexport
