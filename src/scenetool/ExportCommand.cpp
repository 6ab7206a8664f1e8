// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool export: the footage of one case, a time window from chosen cameras, into a case folder.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "ConsoleRunObserver.h"
#include "ConvertOptions.h"
#include "JsonText.h"
#include "ProgressLine.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "caseexport/CaseExport.h"
#include "compressor/CompressorList.h"
#include "evidence/SshSignature.h"

namespace scenetool {
namespace {

namespace ce = camvex::caseexport;

// The options export shares with convert, read through convert's table.
const std::vector<std::string> kSharedOptions = {"codec",    "fps",          "keyframe-interval",
                                                 "quality",  "no-timestamp", "no-realtime",
                                                 "manifest", "sign",         "json"};

// Shows the export's progress on stderr, and only when stderr is a terminal. It also reports a
// Ctrl+C to ExportCase as a cancel request.
class ConsoleExportView : public ce::CaseExportView {
public:
    // The elapsed time is counted from construction, and RunExport builds the view just before it
    // starts the export.
    explicit ConsoleExportView(bool terminal) : terminal_(terminal), startMs_(camvex::NowMs()) {}
    void Progress(std::int64_t done, std::int64_t total, const std::string& camera) override {
        if (!terminal_) return;
        const std::int64_t now = camvex::NowMs();
        // Limits redrawing to once per kProgressRefreshIntervalMs. The last call, where done
        // equals total, is always drawn so that the line ends on the final count.
        if (now - lastMs_ < kProgressRefreshIntervalMs && done < total) return;
        lastMs_ = now;
        ProgressFigures figures;
        // An empty total counts as finished, which avoids dividing by zero. Otherwise, for
        // example, 30 of 120 gives 0.25.
        figures.fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        figures.elapsedMs = now - startMs_;
        figures.framesWritten = done;
        figures.fileName = camera;
        DrawProgressLine(figures, width_);
    }
    // Reads the flag that the handler installed by RunExport sets on Ctrl+C, so ExportCase can
    // stop between frames.
    bool CancelRequested() override { return InterruptRequested().load(); }
    // RunExport calls this after ExportCase returns so the per-camera messages on stderr do not
    // land on the progress line.
    void Clear() { ClearProgressLine(width_); }

private:
    bool terminal_;
    std::int64_t startMs_;
    std::int64_t lastMs_ = 0;
    std::size_t width_ = 0;
};

// Both --from and --to are required. A missing option and text that ParseLocalTime rejects each
// throw UsageError, and the second one shows the expected format.
ce::Milliseconds TimeOption(const ParsedArguments& arguments, const std::string& name) {
    const std::optional<std::string> text = arguments.Option(name);
    if (!text) throw UsageError{"needs " + name + " TIME"};
    const std::optional<ce::Milliseconds> time = ce::ParseLocalTime(*text);
    if (!time)
        throw UsageError{name + " takes a local time as 2006-05-04T12:00:45[.250], not '" + *text + "'"};
    return *time;
}

// One camera's outcome as the JSON object RunExport prints in --json mode. Each mask is written as
// its text.
Json CameraJson(const ce::CameraOutcome& camera) {
    Json masks = Json::array();
    for (const ce::Mask& mask : camera.masks) masks.push_back(mask.text);
    return {{"camera", camera.camera},
            {"avi", camera.avi.string()},
            {"archives", camera.archives},
            {"frames_recorded", camera.framesRecorded},
            {"frames_shown", camera.framesShown},
            {"frames_written", camera.framesWritten},
            {"no_recording_frames", camera.noRecordingFrames},
            {"masks", masks},
            {"complete", camera.complete},
            {"failure", camera.failure}};
}

// --list mode scans the window and prints each camera's recorded spans without converting
// anything. In text mode each span is one tab-separated line: camera, first to last time, and
// frame count. The JSON document is built in both modes but printed only with --json.
int ListCameras(const ce::CaseRequest& request, bool json) {
    const ce::WindowScan scan = ce::ScanWindow(request.source, request.from, request.to, request.only);
    Json cameras = Json::array();
    for (const ce::CameraRecording& camera : scan.cameras) {
        Json spans = Json::array();
        // The spans are split by request.maxGap, so --max-gap changes where one span ends and the
        // next begins.
        for (const ce::RecordedSpan& span : ce::SpansOf(camera, request.maxGap)) {
            spans.push_back({{"first", ce::FormatMilliseconds(span.first)},
                             {"last", ce::FormatMilliseconds(span.last)},
                             {"frames", span.frames}});
            if (!json) {
                std::cout << camera.name << "\t" << ce::FormatMilliseconds(span.first) << " to "
                          << ce::FormatMilliseconds(span.last) << "\t" << span.frames << " frames\n";
            }
        }
        cameras.push_back({{"camera", camera.name},
                           {"avi", ce::AviNameOf(camera.name)},
                           {"archives", camera.archives.size()},
                           {"frames", camera.frames.size()},
                           {"spans", spans}});
    }
    // Scan problems always go to stderr. In --json mode they are also repeated under "failures".
    for (const ce::ScanProblem& problem : scan.problems)
        std::cerr << problem.path << "\n" << problem.message << "\n";
    if (json) {
        Json problems = Json::array();
        for (const ce::ScanProblem& problem : scan.problems)
            problems.push_back({{"source", problem.path}, {"message", problem.message}});
        std::cout << JsonText(Json{{"cameras", cameras}, {"failures", problems}}) << "\n";
    } else if (scan.cameras.empty()) {
        std::cout << "no camera recorded in the window\n";
    }
    std::cout << std::flush;
    // Fails if the scan reported any problem or if writing stdout failed. A window with no camera
    // but no problems still exits with kExitOk.
    return scan.problems.empty() && std::cout ? kExitOk : kExitFailure;
}

// The order of the steps matters. Usage errors in the folders, times, masks and gap come first.
// --list returns before any codec is looked up. The codec and the signing key are checked before
// the interrupt handler is installed and any AVI is written.
int RunExport(const ParsedArguments& arguments) {
    if (arguments.positional.size() != 2) throw UsageError{"needs a source folder and a case folder"};
    // The shared options start from ConvertOptions' own defaults, with no window settings. Only
    // the entries named in kSharedOptions are read from convert's table, so convert's --jobs or
    // --shard have no effect here.
    ConvertOptions shared;
    for (const ConvertOption& option : ConvertOptionTable()) {
        if (std::find(kSharedOptions.begin(), kSharedOptions.end(), option.spec.name) == kSharedOptions.end())
            continue;
        const std::string name = "--" + option.spec.name;
        if (option.spec.valueName.empty()) {
            if (arguments.Has(name)) option.apply(shared, {});
        } else if (const auto value = arguments.Option(name)) {
            option.apply(shared, *value);
        }
    }
    ce::CaseRequest request;
    request.source = arguments.positional[0];
    request.outDir = arguments.positional[1];
    std::error_code error;
    if (!std::filesystem::is_directory(request.source, error))
        throw UsageError{"source folder " + request.source.string() + " does not exist", false};
    request.from = TimeOption(arguments, "--from");
    request.to = TimeOption(arguments, "--to");
    // --to is included in the window, so a --to equal to --from is accepted as a single-moment
    // window.
    if (request.to < request.from) throw UsageError{"--to lies before --from"};
    // An empty list means every camera is exported.
    request.only = arguments.Values("--only");
    try {
        for (const std::string& mask : arguments.Values("--mask"))
            request.masks.push_back(ce::ParseMask(mask));
        if (const auto style = arguments.Option("--mask-style"))
            request.maskStyle = ce::ParseMaskStyle(*style);
    } catch (const camvex::Exception& failure) {
        throw UsageError{std::string("--mask: ") + failure.what()};
    }
    if (const auto gap = arguments.Option("--max-gap")) {
        const double seconds = ParseNumber<double>(*gap, "--max-gap");
        // Written as a negated range test so that a NaN fails as well as values that are too small
        // or too large.
        if (!(seconds > 0 && seconds <= 86400))
            throw UsageError{"--max-gap takes seconds from 0.001 to 86400"};
        // Seconds are rounded to whole milliseconds, and the result is at least 1. For example,
        // 2.5 becomes 2500, and 0.0002 rounds to 0 and is raised to 1.
        request.maxGap = std::max<ce::Milliseconds>(1, static_cast<ce::Milliseconds>(seconds * 1000 + 0.5));
    }
    request.frameRate = shared.frameRate;
    request.qualityPercent = shared.qualityPercent;
    request.keyFrameInterval = shared.keyFrameInterval;
    request.realtime = shared.realtime;
    request.timeStamp = shared.useTimeStamp;
    // A signed clip needs the manifest the signature is made over.
    request.manifest = shared.manifest || !shared.signingKey.empty();
    request.signingKey = shared.signingKey;
    request.force = arguments.Has("--force");
    request.programVersion = CAMVEX_VERSION;

    // Listing needs only the scan, so it returns before any codec is enumerated and before the
    // signing key is tried.
    if (arguments.Has("--list")) return ListCameras(request, shared.json);

    if (shared.codecName.empty()) {
        // With no --codec every codec is enumerated and the first one listed is used. With --codec
        // only the matching codecs are enumerated and FindCompressor picks one by that name.
        camvex::EnumerateCompressors();
    } else {
        camvex::EnumerateCompressorsMatching(shared.codecName);
    }
    // An empty list is a failure of the run rather than of usage. A name that matches nothing in a
    // non-empty list is reported as a usage error just below.
    if (camvex::CompressorList().empty()) throw camvex::Exception("No video codec selected");
    camvex::TCompressor* compressor = shared.codecName.empty() ? camvex::CompressorList().front().get()
                                                               : camvex::FindCompressor(shared.codecName);
    if (compressor == nullptr) throw UsageError{"no codec '" + shared.codecName + "' (see scenetool codecs)"};

    // A key that cannot sign fails the export once, before any clip is written.
    if (!request.signingKey.empty()) {
        // The signer is built and then discarded; only constructing it matters, because
        // constructing it throws for a key that cannot sign.
        const camvex::evidence::ManifestSigner usable(request.signingKey);
    }

    // Installed only now, so that a Ctrl+C during argument checks keeps its default effect. During
    // the export, Ctrl+C sets the flag that CancelRequested polls.
    InstallInterruptHandler();
    // With SIGPIPE ignored, a closed stdout pipe makes the writes below fail instead of ending the
    // process, and the stream check after the flush reports it.
    std::signal(SIGPIPE, SIG_IGN);
    ConsoleExportView view(isatty(STDERR_FILENO) != 0);
    camvex::QtOverlayCanvas canvas;
    camvex::QtTimeFormatter timeFormatter;
    const ce::CaseOutcome outcome = ce::ExportCase(request, *compressor, canvas, timeFormatter, view);
    view.Clear();

    for (const ce::ScanProblem& problem : outcome.problems)
        std::cerr << problem.path << "\n" << problem.message << "\n";
    for (const ce::CameraOutcome& camera : outcome.cameras) {
        if (!camera.failure.empty()) std::cerr << camera.avi.string() << "\n" << camera.failure << "\n";
        // Pictures that share a frame are not lost silently: say how to keep them.
        if (camera.complete && camera.framesShown < camera.framesRecorded) {
            // For example, 120 frames recorded and 100 shown prints "20 of 120 recorded frames".
            std::cerr << camera.avi.string() << ": " << camera.framesRecorded - camera.framesShown << " of "
                      << camera.framesRecorded << " recorded frames came faster than --fps "
                      << request.frameRate
                      << " and share a frame with a later one; a higher --fps shows them all\n";
        }
    }
    // Cleared so that an errno found after the flush below comes from these writes and not from an
    // earlier call.
    errno = 0;
    if (shared.json) {
        Json cameras = Json::array();
        for (const ce::CameraOutcome& camera : outcome.cameras) cameras.push_back(CameraJson(camera));
        Json problems = Json::array();
        for (const ce::ScanProblem& problem : outcome.problems)
            problems.push_back({{"source", problem.path}, {"message", problem.message}});
        std::cout << JsonText(Json{{"case_folder", request.outDir.string()},
                                   {"up_to_date", outcome.upToDate},
                                   {"cancelled", outcome.cancelled},
                                   {"contents", outcome.contents.string()},
                                   {"cameras", cameras},
                                   {"failures", problems}})
                  << "\n";
    } else if (outcome.upToDate) {
        std::cout << "case folder " << request.outDir.string() << " is up to date: nothing written\n";
    } else {
        for (const ce::CameraOutcome& camera : outcome.cameras) {
            // Only complete cameras are summarized on stdout. Failed ones were already named on
            // stderr with their failure.
            if (!camera.complete) continue;
            std::cout << camera.avi.string() << ": " << camera.camera << ", " << camera.framesRecorded
                      << " frames recorded, " << camera.framesWritten << " written\n";
        }
        if (!outcome.contents.empty()) std::cout << "contents: " << outcome.contents.string() << "\n";
    }
    std::cout << std::flush;
    // Covers every write above, including the JSON document. A failed stdout gives kExitFailure
    // even when the export itself succeeded.
    if (!std::cout) {
        const int failure = errno;
        std::cerr << "scenetool export: could not write the output"
                  << (failure != 0 ? std::string(": ") + std::strerror(failure) : std::string()) << "\n";
        return kExitFailure;
    }
    // An interrupted export exits with kExitInterrupted only when the interrupt flag is actually
    // set. A cancel without the flag is judged by Succeeded() like any other outcome.
    if (outcome.cancelled && InterruptRequested().load()) return kExitInterrupted;
    return outcome.Succeeded() ? kExitOk : kExitFailure;
}

std::vector<OptionSpec> ExportOptionSpecs() {
    std::vector<OptionSpec> specs = {
        {"from", "TIME",
         "start of the window, local time as the time stamps show it: 2006-05-04T12:00:45, seconds with an "
         "optional fraction (read to the millisecond); required"},
        {"to", "TIME", "end of the window, included; required"},
        {"only", "GLOB",
         "export only the cameras whose name matches GLOB ('*' any text, '?' one character); may be given "
         "more than once (default: every camera)"},
        {"mask", "X,Y,W,H[@GLOB]",
         "hide the rectangle X,Y,W,H (pixels of the source picture) in every frame, of the cameras matching "
         "GLOB only when given; may be given more than once"},
        {"mask-style", "STYLE", "fill (a dark solid rectangle) or pixelate (16-pixel cells) (default fill)"},
        {"max-gap", "SECONDS",
         "a recorded picture stands until the next one at most this long; a longer gap shows \"no "
         "recording\" (default 10)"},
        {"list", "", "print the cameras and their recorded spans in the window; converts nothing"},
        {"force", "", "write into a case folder that holds other files (they are left alone)"},
    };
    // The shared options are added after export's own options, in table order and with convert's
    // help texts unchanged.
    for (const ConvertOption& option : ConvertOptionTable()) {
        if (std::find(kSharedOptions.begin(), kSharedOptions.end(), option.spec.name) != kSharedOptions.end())
            specs.push_back(option.spec);
    }
    return specs;
}

// The export command's entry: RunExport runs it, its help is built from ExportOptionSpecs, and
// needsGui is set. The run draws with QtOverlayCanvas and QtTimeFormatter.
const CommandRegistration kExport{
    "export",
    {.summary =
         "Exports the footage of a time window from the cameras below SOURCE into the case folder OUTDIR: "
         "one AVI per camera, to the frame, all of the same length, with privacy masks, manifests and a "
         "CONTENTS.txt.",
     .synopses =
         {"SOURCE OUTDIR --from TIME --to TIME [--only GLOB]... [--mask X,Y,W,H[@GLOB]]... [OPTION]...",
          "SOURCE OUTDIR --from TIME --to TIME --list [--only GLOB]..."},
     .options = ExportOptionSpecs(),
     .run = RunExport,
     .needsGui = true,
     .notes =
         "A camera is an archive's path below SOURCE without its day folder (named as a date: 2006-05-04, "
         "2006_05_04 or 20060504) and without the time suffix of its file name (the digits after the last "
         "'_' or '-'): 2006-05-04/cam1_120000.sce is camera cam1, north/2006-05-04/gate-1200.sce is "
         "north/gate "
         "(its AVI north_gate.avi). All archives of a camera that recorded within the window join into its "
         "AVI "
         "in capture order; only their index files are read to find them. Each AVI holds exactly the frames "
         "captured from --from to --to. In real time (the default) a clip has a frame every 1/fps seconds "
         "from "
         "--from to the first one at or after --to, so the clips of all cameras are equally long and frame k "
         "of "
         "each shows the same moment; a recorded picture is shown from the first frame at or after its "
         "capture "
         "time, and before a camera's first picture and across gaps longer than --max-gap a dark frame says "
         "\"no recording\" with the time. Pictures that come faster than --fps share a frame and the last "
         "one "
         "is shown (CONTENTS.txt counts the frames recorded and shown). With mjpeg-source only the 8 x 8 "
         "blocks under the masks and the texts are redrawn and the manifest lists them. A second run with "
         "the "
         "same arguments writes nothing; a case folder holding other files is refused unless --force. AVIs "
         "are written under partial names and renamed when complete; Ctrl+C deletes the AVI being written.",
     .exitCodes = {{kExitOk, "every camera exported (or the case folder was up to date)"},
                   {kExitFailure,
                    "a camera or archive failed, no camera recorded in the window, or the case "
                    "folder holds other files"},
                   {kExitUsage, "bad usage (unknown option, bad time or mask) or no source folder"},
                   {kExitInterrupted, "interrupted with Ctrl+C"}},
     .examples = {
         "export /srv/rec case-4711 --from 2006-05-04T12:00:45 --to 2006-05-04T12:01:05 --list",
         "export /srv/rec case-4711 --from 2006-05-04T12:00:00 --to 2006-05-04T12:01:00 --only 'cam*' "
         "--codec mjpeg-source --manifest --mask 200,80,120,160@cam2 --mask-style pixelate"}}};

}  // namespace
}  // namespace scenetool
