// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool verify: checks AVIs against their manifests (NAME.avi.manifest.json), one line or one
// JSON record per AVI; exits 0 only when every check of every AVI holds.

#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "JsonText.h"
#include "evidence/ManifestVerifier.h"

namespace {

using camvex::evidence::VerifyReport;

std::string Counts(const VerifyReport& report) {
    std::string text = std::to_string(report.aviFrames) + " frames, " +
                       std::to_string(report.sourceFramesChecked) + " source frames checked (" +
                       std::to_string(report.coefficientFramesChecked) + " source-preserving)";
    if (report.sourceFramesUnreachable > 0) {
        text += ", " + std::to_string(report.sourceFramesUnreachable) + " source frames not reachable";
    }
    return text;
}

void PrintLine(const VerifyReport& report) {
    if (report.Ok()) {
        std::cout << "OK    " << report.avi.string() << ": " << Counts(report) << "\n";
        return;
    }
    std::cout << "FAIL  " << report.avi.string() << ": " << report.problems.front();
    if (report.problems.size() > 1) std::cout << " (and " << report.problems.size() - 1 << " more)";
    std::cout << "\n";
}

std::string Json(const VerifyReport& report) {
    return scenetool::JsonLine({{"avi", report.avi.string()},
                                {"ok", report.Ok()},
                                {"avi_frames", report.aviFrames},
                                {"manifest_frames", report.manifestFrames},
                                {"source_frames_checked", report.sourceFramesChecked},
                                {"source_preserving_frames_checked", report.coefficientFramesChecked},
                                {"source_frames_unreachable", report.sourceFramesUnreachable},
                                {"problems", report.problems}});
}

const scenetool::CommandRegistration kVerify{
    "verify",
    {.summary = "Checks AVIs against their manifests (NAME.avi.manifest.json): the video's SHA-256 and size, "
                "its frame count, every source frame's SHA-256 and, for frames that kept the camera's data, "
                "that their blocks outside the drawn texts are the camera's.",
     .synopses = {"[OPTION]... AVI..."},
     .options = {{"json", "", "one JSON object on stdout with a record per AVI instead of one line per AVI"},
                 {"source", "DIR",
                  "where the scene archives lie now (default: the source folder the manifest names); "
                  "frames whose archive cannot be found are counted, not failed"}},
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             if (parsed.positional.empty()) throw scenetool::UsageError{"expects at least one AVI"};
             for (const std::string& avi : parsed.positional) scenetool::RequireExistingFile(avi);
             camvex::evidence::VerifyOptions options;
             if (const auto source = parsed.Option("--source")) options.sourceFolder = *source;
             bool allOk = true;
             const bool json = parsed.Has("--json");
             if (json) std::cout << "{\"results\": [";
             for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
                 const std::filesystem::path avi = parsed.positional[i];
                 const VerifyReport report = camvex::evidence::VerifyAvi(avi, options);
                 allOk = allOk && report.Ok();
                 if (json) {
                     std::cout << (i ? ",\n  " : "\n  ") << Json(report);
                 } else {
                     PrintLine(report);
                 }
             }
             if (json) std::cout << "\n], \"ok\": " << (allOk ? "true" : "false") << "}\n";
             return allOk ? scenetool::kExitOk : scenetool::kExitFailure;
         },
     .notes = "Prints OK or FAIL with the first problem for each AVI. Hand the AVI over with its manifest; "
              "the recipient runs this command (with --source where the scene archives were copied to).",
     .exitCodes = {{0, "every check of every AVI holds"},
                   {1, "a check failed, or a manifest is missing or unreadable"},
                   {2, "bad usage or a missing AVI"}},
     .examples = {"verify day.avi", "verify --source /media/stick/rec --json day/cam1.avi day/cam2.avi"}}};

}  // namespace
