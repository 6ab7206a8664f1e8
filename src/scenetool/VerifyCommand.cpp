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
    std::string text = std::to_string(report.aviFrames) + " frames, " + std::to_string(report.sourceFramesChecked) +
                       " source frames checked (" + std::to_string(report.coefficientFramesChecked) +
                       " source-preserving)";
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
    using scenetool::JsonString;
    std::string text = "{\"avi\": " + JsonString(report.avi.string()) +
                       ", \"ok\": " + (report.Ok() ? "true" : "false") +
                       ", \"avi_frames\": " + std::to_string(report.aviFrames) +
                       ", \"manifest_frames\": " + std::to_string(report.manifestFrames) +
                       ", \"source_frames_checked\": " + std::to_string(report.sourceFramesChecked) +
                       ", \"source_preserving_frames_checked\": " + std::to_string(report.coefficientFramesChecked) +
                       ", \"source_frames_unreachable\": " + std::to_string(report.sourceFramesUnreachable) +
                       ", \"problems\": [";
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
        text += (i ? ", " : "") + JsonString(report.problems[i]);
    }
    return text + "]}";
}

const scenetool::CommandRegistration kVerify{
    "verify",
    {"[--json] [--source DIR] AVI...: checks each AVI against its manifest (hash, frames, source frames)",
     [](const std::vector<std::string>& arguments) {
         const auto parsed = scenetool::ParseArguments(arguments, {"--json"}, {"--source"});
         if (parsed.positional.empty()) throw scenetool::UsageError{"expects at least one AVI"};
         camvex::evidence::VerifyOptions options;
         if (const auto source = parsed.Option("--source")) options.sourceFolder = *source;
         bool allOk = true;
         const bool json = parsed.Has("--json");
         if (json) std::cout << "{\"results\": [";
         for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
             const std::filesystem::path avi = parsed.positional[i];
             VerifyReport report;
             std::error_code error;
             if (std::filesystem::is_regular_file(avi, error)) {
                 report = camvex::evidence::VerifyAvi(avi, options);
             } else {
                 report.avi = avi;
                 report.problems.push_back("no such file");
             }
             allOk = allOk && report.Ok();
             if (json) {
                 std::cout << (i ? ",\n  " : "\n  ") << Json(report);
             } else {
                 PrintLine(report);
             }
         }
         if (json) std::cout << "\n], \"ok\": " << (allOk ? "true" : "false") << "}\n";
         return allOk ? scenetool::kExitOk : scenetool::kExitFailure;
     }}};

}  // namespace
