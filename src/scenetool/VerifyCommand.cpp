// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool verify: checks AVIs against their manifests (NAME.avi.manifest.json), one line or one
// JSON record per AVI; exits 0 only when every check of every AVI holds, the drawn texts included.

#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "JsonText.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "verification/ManifestVerifier.h"

namespace {

using camvex::evidence::VerifyReport;
using camvex::evidence::VerifyStatus;

// Exit statuses beyond the common ones: the recordings could not be reached, or the drawn texts
// could not be drawn again.
constexpr int kExitNotVerified = 3;
// The exit status does not follow Severity's ranking. A missing recording ranks worse but exits 3,
// and a stamp that was not re-checked exits 4.
constexpr int kExitStampNotRechecked = 4;

// The worse of two results decides the exit status of several AVIs.
int Severity(VerifyStatus status) {
    // Failed goes through the break to the return below.
    switch (status) {
        case VerifyStatus::Ok:
            return 0;
        case VerifyStatus::StampNotRechecked:
            return 1;
        case VerifyStatus::NotVerified:
            return 2;
        case VerifyStatus::Failed:
            break;
    }
    return 3;
}

// For example, one AVI whose stamp was not re-checked and one not verified against the recordings
// rank 1 and 2, so the run exits 3.
int ExitStatus(VerifyStatus status) {
    switch (status) {
        case VerifyStatus::Ok:
            return scenetool::kExitOk;
        case VerifyStatus::StampNotRechecked:
            return kExitStampNotRechecked;
        case VerifyStatus::NotVerified:
            return kExitNotVerified;
        case VerifyStatus::Failed:
            break;
    }
    return scenetool::kExitFailure;
}

// The counts come from the report as VerifyAvi filled them in, and the optional parts are added
// only when they say something.
std::string Counts(const VerifyReport& report) {
    std::string text = std::to_string(report.aviFrames) + " frames, " +
                       std::to_string(report.sourceFramesChecked) + " source frames checked (" +
                       std::to_string(report.coefficientFramesChecked) + " source-preserving, " +
                       std::to_string(report.picturesCompared) + " compared as pictures, " +
                       std::to_string(report.stampsChecked) + " with their texts drawn again)";
    // Unreachable frames and pictures that were not compared are only mentioned when there are
    // any.
    if (report.sourceFramesUnreachable > 0) {
        text += ", " + std::to_string(report.sourceFramesUnreachable) + " source frames not reachable";
    }
    if (report.picturesNotCompared > 0) {
        text += ", " + std::to_string(report.picturesNotCompared) + " pictures not compared";
    }
    if (!report.stampNotRechecked.empty()) text += "; stamp not re-checked: " + report.stampNotRechecked;
    // A checked signer wins. A signature that is present but has no signer is reported as
    // unchecked, because no --allowed-signers file was given.
    if (!report.signer.empty()) {
        text += "; signed by " + report.signer + " (" + report.signerFingerprint + ")";
    } else if (report.signaturePresent) {
        text += "; signature not checked (no --allowed-signers)";
    }
    return text;
}

// Every status other than Failed prints its status text and the counts. A failure prints only its
// first problem and how many more there are.
void PrintLine(const VerifyReport& report) {
    const VerifyStatus status = report.Status();
    if (status != VerifyStatus::Failed) {
        std::cout << camvex::evidence::StatusText(status) << "  " << report.avi.string() << ": "
                  << Counts(report) << "\n";
        return;
    }
    std::cout << "FAIL  " << report.avi.string() << ": " << report.problems.front();
    if (report.problems.size() > 1) std::cout << " (and " << report.problems.size() - 1 << " more)";
    std::cout << "\n";
}

// JsonLine keeps the keys in this order and writes each record on one line.
std::string Json(const VerifyReport& report) {
    return scenetool::JsonLine({{"avi", report.avi.string()},
                                {"ok", report.Ok()},
                                {"status", camvex::evidence::StatusText(report.Status())},
                                {"avi_frames", report.aviFrames},
                                {"manifest_frames", report.manifestFrames},
                                {"source_frames_checked", report.sourceFramesChecked},
                                {"source_preserving_frames_checked", report.coefficientFramesChecked},
                                {"pictures_compared", report.picturesCompared},
                                {"stamps_checked", report.stampsChecked},
                                {"source_frames_unreachable", report.sourceFramesUnreachable},
                                {"pictures_not_compared", report.picturesNotCompared},
                                {"stamp_not_rechecked", report.stampNotRechecked},
                                {"signer", report.signer},
                                {"signer_fingerprint", report.signerFingerprint},
                                {"problems", report.problems}});
}

const scenetool::CommandRegistration kVerify{
    "verify",
    {.summary =
         "Checks AVIs against their manifests (NAME.avi.manifest.json) and the recordings: the video's "
         "SHA-256 and size; which recorded frame every video frame shows and how often, and the capture "
         "times, worked out from the archives' index; every recorded frame's SHA-256; kept frames made "
         "again with their texts drawn again and compared byte for byte; frames encoded again decoded and "
         "compared with the recorded frame.",
     .synopses = {"[OPTION]... AVI..."},
     .options =
         {{"json", "", "one JSON object on stdout with a record per AVI instead of one line per AVI"},
          {"source", "DIR",
           "where the scene archives lie now (default: the source folder the manifest names); "
           "archive names are followed only inside it; frames whose archive cannot be found make the "
           "result \"not verified against the recordings\""},
          {"allowed-signers", "FILE",
           "check each manifest's signature (NAME.avi.manifest.json.sig) against the keys of this file, "
           "in OpenSSH's allowed-signers format, and print the signer and the key's fingerprint; a "
           "missing or wrong signature fails"}},
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             // Every AVI is checked to exist before any of them is verified.
             if (parsed.positional.empty()) throw scenetool::UsageError{"expects at least one AVI"};
             for (const std::string& avi : parsed.positional) scenetool::RequireExistingFile(avi);
             camvex::evidence::VerifyOptions options;
             if (const auto source = parsed.Option("--source")) options.sourceFolder = *source;
             if (const auto signers = parsed.Option("--allowed-signers")) {
                 // An allowed-signers file that is named must exist, or the run stops before any
                 // verification.
                 scenetool::RequireExistingFile(*signers);
                 options.allowedSigners = *signers;
             }
             // The canvas lives on the stack for the whole loop, so the pointer in the options
             // stays valid for every VerifyAvi call.
             camvex::QtOverlayCanvas canvas;
             options.canvas = &canvas;
             // A Qt time formatter is built from the locale, date and time formats that VerifyAvi
             // passes in.
             options.formatter = [](const std::string& locale, const std::string& date,
                                    const std::string& time) {
                 return std::make_unique<camvex::QtTimeFormatter>(QLocale(QString::fromStdString(locale)),
                                                                  QString::fromStdString(date),
                                                                  QString::fromStdString(time));
             };
             // The run starts at Ok and only ever moves to a status with a higher Severity.
             VerifyStatus worst = VerifyStatus::Ok;
             const bool json = parsed.Has("--json");
             // The JSON wrapper is written by hand so that each record is printed as soon as its
             // AVI is verified.
             if (json) std::cout << "{\"results\": [";
             for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
                 const std::filesystem::path avi = parsed.positional[i];
                 const VerifyReport report = camvex::evidence::VerifyAvi(avi, options);
                 if (Severity(report.Status()) > Severity(worst)) worst = report.Status();
                 if (json) {
                     // Records after the first are preceded by a comma, and each one goes on its
                     // own indented line.
                     std::cout << (i ? ",\n  " : "\n  ") << Json(report);
                 } else {
                     PrintLine(report);
                 }
             }
             // The top-level "ok" is true only when the worst status of all the AVIs is Ok.
             if (json)
                 std::cout << "\n], \"ok\": " << (worst == VerifyStatus::Ok ? "true" : "false") << "}\n";
             // The exit status is taken from the worst status, not from the last AVI checked.
             return ExitStatus(worst);
         },
     .needsGui = true,
     .notes =
         "Prints OK, FAIL with the first problem, \"not verified against the recordings\" or \"stamp not "
         "re-checked\" for each AVI; several AVIs exit with the worst of their statuses. Hand the AVI over "
         "with its manifest; "
         "the recipient runs this command (with --source where the scene archives were copied to).",
     .exitCodes =
         {{0, "every check of every AVI holds, the drawn texts included"},
          {1,
           "a check failed (FAIL): the video or its manifest was changed, or a manifest is missing or "
           "unreadable"},
          {2, "bad usage or a missing AVI"},
          {3, "nothing failed, but recordings could not be reached: not verified against the recordings"},
          {4,
           "everything else holds, but the drawn texts could not be drawn again exactly (the manifest "
           "names another renderer): stamp not re-checked"}},
     .examples = {"verify day.avi", "verify --source /media/stick/rec --json day/cam1.avi day/cam2.avi",
                  "verify --allowed-signers allowed_signers day.avi"}}};

}  // namespace
