// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The debug log "DebugLog.txt" in the program folder: written only while the switch "Debug" is given,
// one line per entry ("<date> <time> -> <text>"), the newest 1000 lines kept. The general unit writes
// the START and STOP lines and deletes the file at the end of a run without the switch.

#include <cstddef>
#include <string>
#include <string_view>

namespace camvex {

inline constexpr std::size_t kDebugLogMaxLines = 1000;
inline constexpr const char* kDebugLogStartText = "*********** START *************";
inline constexpr const char* kDebugLogStopText = "*********** STOP *************";

[[nodiscard]] bool DebugMode();
void SetDebugMode(bool on);

// GetUserDir() followed by "DebugLog.txt" (the folder is created).
[[nodiscard]] std::string DebugLogFileName();

// Appends one line while DebugMode() is on, dropping the oldest lines beyond kDebugLogMaxLines; the file
// is replaced as a whole, so a crash never leaves half of it. A file that cannot be read or written
// switches the debug mode off, saying why once on stderr: the program goes on without its log.
void DebugLog(std::string_view text);

// Deletes the file; a missing file is no error.
void DeleteDebugLog();

}  // namespace camvex
