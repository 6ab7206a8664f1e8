// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/CaseExport.h"

#include <algorithm>
#include <map>

#include "base/Errors.h"
#include "caseexport/CaseFolder.h"
#include "caseexport/ClipWriter.h"
#include "compressor/TCompressor.h"

namespace camvex::caseexport {

// A run succeeds only when it was not cancelled, the scan reported no problem and every camera's
// clip is complete; with no cameras at all the last test holds.
bool CaseOutcome::Succeeded() const {
    if (cancelled || !problems.empty()) return false;
    return std::all_of(cameras.begin(), cameras.end(),
                       [](const CameraOutcome& camera) { return camera.complete; });
}

// The parts come in a fixed order, and patterns, masks and codec go through ShellWord, so equal
// requests give equal texts and a pattern with spaces cannot run into the next setting.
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
    // Which key signed is not a setting of the clips; that they are signed is.
    if (!request.signingKey.empty()) text += " signed=yes";
    return text;
}

CaseOutcome ExportCase(const CaseRequest& request, TCompressor& compressor, OverlayCanvas& canvas,
                       const TimeFormatter& timeFormatter, CaseExportView& view) {
    // A window whose start equals its end is accepted.
    if (request.to < request.from) throw Exception("the window ends before it starts");
    WindowScan scan = ScanWindow(request.source, request.from, request.to, request.only);
    CaseOutcome outcome;
    outcome.problems = scan.problems;
    // Scan problems alone do not stop the run; only a window with no camera in it does.
    if (scan.cameras.empty()) {
        throw Exception("no camera recorded between " + WindowText(request.from, request.to) +
                        (request.only.empty() ? std::string() : " among the cameras chosen"));
    }
    std::vector<PlannedClip> planned;
    std::map<std::string, std::string> names;  // AVI name -> camera
    for (const CameraRecording& camera : scan.cameras) {
        const std::string name = AviNameOf(camera.name);
        // Two camera names that give one AVI name would overwrite each other's clip, so the second
        // such camera stops the export before anything is written.
        const auto [found, added] = names.emplace(name, camera.name);
        if (!added)
            throw Exception("cameras " + found->second + " and " + camera.name +
                            " would both be written to " + name);
        // The plan points into scan.cameras, which lives until the function returns and is not
        // changed after this loop.
        planned.push_back({&camera, request.outDir / name, MasksFor(request.masks, camera.name)});
    }
    const std::string settings = CaseSettingsText(request, compressor.ShortName());
    // A folder counts as finished only when the scan found no problem, so a run that skipped
    // unreadable archives is redone rather than reported as up to date.
    if (CaseFolderUpToDate(request, planned, settings) && outcome.problems.empty()) {
        outcome.upToDate = true;
        for (const PlannedClip& camera : planned) {
            CameraOutcome done;
            done.camera = camera.recording->name;
            done.avi = camera.avi;
            done.complete = true;
            outcome.cameras.push_back(std::move(done));
        }
        outcome.contents = request.outDir / kContentsFileName;
        return outcome;
    }
    // The folder is checked before create_directories, so a refused folder gets nothing written
    // into it.
    CheckCaseFolder(request, planned, settings);
    std::filesystem::create_directories(request.outDir);

    compressor.SetActive(true);
    if (!compressor.Active())
        throw Exception("Video codec " + compressor.DisplayText() + " cannot be opened");
    // The compressor takes quality in hundredths of a percent: 90 becomes 9000.
    compressor.SetQuality(request.qualityPercent * 100);
    // An interval of 0 means one key frame a second: at 10 frames per second every tenth frame is
    // a key frame.
    compressor.SetKeyFrameRate(request.keyFrameInterval > 0 ? request.keyFrameInterval : request.frameRate);
    compressor.SetFrameRate(request.frameRate);

    ClipProgress progress;
    // The total counts the frames of all cameras, so progress runs once from 0 to the whole case
    // rather than restarting per camera.
    for (const PlannedClip& camera : planned)
        progress.total += static_cast<std::int64_t>(camera.recording->frames.size());
    for (const PlannedClip& camera : planned) {
        CameraOutcome result;
        result.camera = camera.recording->name;
        result.avi = camera.avi;
        result.archives = static_cast<std::int64_t>(camera.recording->archives.size());
        result.framesRecorded = static_cast<std::int64_t>(camera.recording->frames.size());
        result.masks = camera.masks;
        try {
            // A camera whose clip fails keeps the error's text as its failure, and the next camera
            // is still exported.
            result.complete =
                WriteClip(request, camera, compressor, canvas, timeFormatter, view, progress, result);
        } catch (const std::exception& error) {
            result.failure = error.what();
        }
        outcome.cameras.push_back(std::move(result));
        // A cancel is checked here after each camera; the cameras left get no outcome at all, and
        // Succeeded then reports false.
        if (view.CancelRequested()) {
            outcome.cancelled = true;
            break;
        }
    }
    // CONTENTS.txt is written last and only after a complete run, so its presence with these
    // settings is what marks the folder as done.
    if (outcome.Succeeded()) {
        WriteContents(request, settings, outcome);
        outcome.contents = request.outDir / kContentsFileName;
    }
    return outcome;
}

}  // namespace camvex::caseexport
