// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's own lines on the log page, registered as messages so that the language files
// translate them (section "General").

#include <QString>
#include <cstdint>

namespace camvex {

enum class WindowMessage {
    SourceMissing,    // "Source folder not found: <folder>"
    NoSceneArchives,  // "No scene archives in <folder>"
};

// The message in the active language followed by a blank and the folder; the built-in English text
// when the unit has not started (a window in a test).
[[nodiscard]] QString WindowMessageLine(WindowMessage message, const QString& folder);

// What a run did, for the line at its end: files converted, skipped and failed, whole mebibytes
// read and written, and the time it took (h:mm:ss).
struct RunTotals {
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    std::int64_t bytesRead = 0;
    std::int64_t bytesWritten = 0;
    std::int64_t elapsedMs = 0;
};

// "Run ended: 3 converted, 0 skipped, 1 failed, 12 MByte read, 4 MByte written in 0:01:05", in the
// active language (the built-in English text when the unit has not started).
[[nodiscard]] QString RunSummaryLine(const RunTotals& totals);

// The gauges' text, "%p%" (the percentage in the gauge's number style, then the sign) or as the active
// language writes a percentage.
[[nodiscard]] QString GaugePercentFormat();

inline constexpr const char* kSourceMissingKey = "CAMVEXAVI_MSG_SOURCEMISSING";
inline constexpr const char* kNoSceneArchivesKey = "CAMVEXAVI_MSG_NOSCENEARCHIVES";
inline constexpr const char* kRunSummaryKey = "CAMVEXAVI_MSG_RUNSUMMARY";
inline constexpr const char* kGaugePercentKey = "CAMVEXAVI_MSG_GAUGEPERCENT";

// The window counts bytes in MByte of 1024 * 1024 bytes, on the gauges as in the run summary.
inline constexpr std::int64_t kBytesPerMebibyte = 1024 * 1024;

// The text of a registered message in the active language, or `builtIn` when its unit has not
// started (index -1: a window in a test). Every window unit's messages are read through it.
[[nodiscard]] QString RegisteredText(int index, const char* builtIn);

// The unit's steps: registers the messages (and applies the selected language to them), forgets them.
void WindowMessagesStartUp();
void WindowMessagesShutDown();

}  // namespace camvex
