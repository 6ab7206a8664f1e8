// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/CaseFolder.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "avi/PartialAviFile.h"
#include "base/Errors.h"
#include "evidence/Manifest.h"
#include "evidence/SshSignature.h"

namespace camvex::caseexport {
namespace {

// Mask texts joined by single spaces with the style name in parentheses after them, for example "a
// b (style)"; without masks just "none".
std::string MasksText(const std::vector<Mask>& masks, MaskStyle style) {
    if (masks.empty()) return "none";
    std::string text;
    for (const Mask& mask : masks) text += (text.empty() ? "" : " ") + mask.text;
    return text + " (" + std::string(MaskStyleName(style)) + ")";
}

// The line "Settings: ..." of an existing CONTENTS.txt; empty when there is none.
std::string RecordedSettings(const std::filesystem::path& contents) {
    // A missing or unreadable file yields no line, so the result is empty and never equals a
    // settings text, which always starts with "from=".
    std::ifstream file(contents);
    std::string line;
    // Only the first 16 lines are searched; the settings line is the fourth line WriteContents
    // writes.
    for (int lines = 0; lines < 16 && std::getline(file, line); ++lines) {
        // substr(10) drops the prefix "Settings: ", which is 10 characters long.
        if (line.rfind("Settings: ", 0) == 0) return line.substr(10);
    }
    return {};
}

}  // namespace

std::string WindowText(Milliseconds from, Milliseconds to) {
    return FormatMilliseconds(from) + " to " + FormatMilliseconds(to);
}

// A shell word: plain when it can be, else in single quotes.
std::string ShellWord(const std::string& text) {
    // An empty text never stays plain: it becomes '' so the shell still sees a word.
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "_-+./:,=@%") == std::string::npos)
        return text;
    std::string quoted = "'";
    // A quote inside is written as close quote, escaped quote, reopen quote: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The case folder may hold only what this export writes there (and what its writing leaves behind
// while it runs); anything else belongs to someone else.
void CheckCaseFolder(const CaseRequest& request, const std::vector<PlannedClip>& planned,
                     const std::string& settings) {
    std::error_code error;
    // With the error_code overloads a failing check returns false rather than throwing, so a
    // folder that cannot be inspected is treated as missing here.
    if (!std::filesystem::exists(request.outDir, error)) return;
    if (!std::filesystem::is_directory(request.outDir, error))
        throw Exception("case folder " + request.outDir.string() + " is not a folder");
    // force skips only the check for other files; a path that is not a folder is refused even
    // then.
    if (request.force) return;
    // The names this export may leave: CONTENTS.txt and, per clip, its AVI, its manifest, the
    // manifest's .part file and its signature.
    std::set<std::string> ours{kContentsFileName};
    for (const PlannedClip& camera : planned) {
        ours.insert(camera.avi.filename().string());
        ours.insert(evidence::ManifestPathFor(camera.avi).filename().string());
        ours.insert(evidence::ManifestPathFor(camera.avi).filename().string() + ".part");
        ours.insert(evidence::SignaturePathFor(camera.avi).filename().string());
    }
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(request.outDir, error)) {
        const std::string name = entry.path().filename().string();
        // A name starting with a dot and ending in PartialAviFile::kSuffix is taken as a partial
        // AVI, so it never counts as another file.
        const bool partial = name.starts_with(".") && name.ends_with(PartialAviFile::kSuffix);
        if (!ours.count(name) && !partial) others.push_back(name);
    }
    // A failure while listing ends the loop and leaves its code in error; it is reported here
    // rather than passing as an empty folder.
    if (error)
        throw Exception("cannot read the case folder " + request.outDir.string() + ": " + error.message());
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    // A CONTENTS.txt with different settings belongs to another export and is listed first, ahead
    // of the file names.
    if (std::filesystem::exists(contents, error) && RecordedSettings(contents) != settings)
        others.insert(others.begin(), std::string(kContentsFileName) + " of another export");
    if (!others.empty()) {
        // That leading entry stays first; the file names after it are sorted so the message names
        // the same file on every run.
        std::sort(others.begin() + (others.front().ends_with("export") ? 1 : 0), others.end());
        // Only the first entry is named and the rest are counted: three entries read as "first and
        // 2 more".
        throw Exception("case folder " + request.outDir.string() + " holds other files (" + others.front() +
                        (others.size() > 1 ? " and " + std::to_string(others.size() - 1) + " more" : "") +
                        "); pick an empty folder or give --force");
    }
}

bool CaseFolderUpToDate(const CaseRequest& request, const std::vector<PlannedClip>& planned,
                        const std::string& settings) {
    std::error_code error;
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    // Only the settings line and the files' existence are checked; the clips' contents are not
    // read.
    if (!std::filesystem::is_regular_file(contents, error) || RecordedSettings(contents) != settings)
        return false;
    // Each AVI must be a regular file, its manifest too when manifests were asked for, and its
    // signature when a signing key was given; an error from any check counts as missing.
    return std::all_of(planned.begin(), planned.end(), [&](const PlannedClip& camera) {
        return std::filesystem::is_regular_file(camera.avi, error) &&
               (!request.manifest ||
                std::filesystem::is_regular_file(evidence::ManifestPathFor(camera.avi), error)) &&
               (request.signingKey.empty() ||
                std::filesystem::is_regular_file(evidence::SignaturePathFor(camera.avi), error));
    });
}

void WriteContents(const CaseRequest& request, const std::string& settings, const CaseOutcome& outcome) {
    std::ostringstream text;
    text << "Case export\n"
         << "Source: " << std::filesystem::absolute(request.source).string() << "\n"
         << "Window: " << WindowText(request.from, request.to) << " (local time, both included)\n"
         << "Settings: " << settings << "\n";
    // Every camera's AVI name as a separate shell word, each after a space, appended to one verify
    // command.
    std::string verifyAll;
    for (const CameraOutcome& camera : outcome.cameras) {
        verifyAll += ' ';
        verifyAll += ShellWord(camera.avi.filename().string());
    }
    // A verify command is offered only when manifests were written.
    if (request.manifest) {
        text << "Check everything (in this folder): scenetool verify"
             << " --source " << ShellWord(std::filesystem::absolute(request.source).string()) << verifyAll
             << "\n";
    } else {
        text << "Check everything: not possible, exported without --manifest\n";
    }
    for (const CameraOutcome& camera : outcome.cameras) {
        text << "\n"
             << camera.avi.filename().string() << "\n"
             << "  Camera: " << camera.camera << "\n"
             << "  Window: " << WindowText(request.from, request.to) << "\n"
             << "  Archives: " << camera.archives << "\n"
             << "  Frames recorded in the window: " << camera.framesRecorded << "\n"
             << "  Frames shown: " << camera.framesShown << "\n"
             << "  Frames written: " << camera.framesWritten << " (" << camera.noRecordingFrames
             << " of them \"" << kNoRecordingText << "\")\n"
             << "  Masks: " << MasksText(camera.masks, request.maskStyle) << "\n";
        if (request.manifest) {
            text << "  Check: scenetool verify --source "
                 << ShellWord(std::filesystem::absolute(request.source).string()) << " "
                 << ShellWord(camera.avi.filename().string()) << "\n";
        }
    }
    const std::filesystem::path contents = request.outDir / kContentsFileName;
    // The text goes to CONTENTS.txt.part first, and the block closes that file before the rename.
    std::filesystem::path temporary = contents;
    temporary += ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text.str();
        file.flush();
        if (!file) throw EWriteError("cannot write " + temporary.string());
    }
    std::error_code error;
    // std::filesystem::rename replaces an existing CONTENTS.txt, so a repeated export overwrites
    // the old list in one step.
    std::filesystem::rename(temporary, contents, error);
    if (error) throw EWriteError("cannot rename " + temporary.string() + ": " + error.message());
}

}  // namespace camvex::caseexport
