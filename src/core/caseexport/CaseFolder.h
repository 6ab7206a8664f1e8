// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The case folder's rules: it holds what its export writes and nothing else (unless forced), and
// CONTENTS.txt, written last, says per AVI what it holds and how to check it; the settings line
// in it lets a second run with the same settings see that nothing is left to do.

#include <filesystem>
#include <string>
#include <vector>

#include "caseexport/CaseExport.h"

namespace camvex::caseexport {

// One camera's clip as planned: its recording in the window, its AVI and its masks.
struct PlannedClip {
    const CameraRecording* recording = nullptr;
    std::filesystem::path avi;
    std::vector<Mask> masks;
};

// "2006-05-04 12:00:45.000 to 2006-05-04 12:01:05.000"
[[nodiscard]] std::string WindowText(Milliseconds from, Milliseconds to);

// A word for a shell command line: plain when it can be, else in single quotes.
[[nodiscard]] std::string ShellWord(const std::string& text);

// Fails (camvex::Exception) when the folder holds files other than the clips' AVIs and manifests
// and CONTENTS.txt, or a CONTENTS.txt of other settings; never with request.force.
void CheckCaseFolder(const CaseRequest& request, const std::vector<PlannedClip>& planned,
                     const std::string& settings);
// The folder's CONTENTS.txt has these settings and every clip (and its manifest, when asked) is there.
[[nodiscard]] bool CaseFolderUpToDate(const CaseRequest& request, const std::vector<PlannedClip>& planned,
                                      const std::string& settings);
// Writes CONTENTS.txt (beside, flushed, then renamed: a reader never sees half a list).
void WriteContents(const CaseRequest& request, const std::string& settings, const CaseOutcome& outcome);

}  // namespace camvex::caseexport
