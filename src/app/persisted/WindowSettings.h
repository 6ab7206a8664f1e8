// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings the conversion window persists in its configuration file ("Cfg/camvexAVI.ini" beside
// the programs), read without the window, so a scheduled command-line run converts exactly as the user
// set it up in the window. Keys are the window's component paths; a missing or unreadable value gives
// the window's initial value, a stored slider position outside its range is clamped into it.

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/SettingsTable.h"

namespace camvex {

struct PersistedWindowSettings {
    std::string sourceDir;  // empty when never stored (FillDirectoryDefaults supplies the window's default)
    std::string destDir;
    std::string codecText;  // the chosen codec's display text, "<name> [<description>]"; empty for none
    std::int32_t frameRateFps = settings::kFrameRate.initial;
    std::int32_t qualityPercent = settings::kQuality.initial;
    std::int32_t cpuPauseMs = settings::kCpuPause.initial;  // pause after every written frame
    bool preview = settings::kPreview.initial;
    bool skipExisting = settings::kSkipExisting.initial;  // skip a scene archive whose AVI already exists
    bool useTimeStamp = settings::kUseTimeStamp.initial;
    bool realtime = settings::kRealtime.initial;          // repeat frames so the AVI plays in real time
    bool oneAviPerDay = settings::kOneAviPerDay.initial;  // one AVI per source folder
    bool autoRestart = settings::kAutoRestart.initial;
    std::int32_t restartPauseMinutes = settings::kRestartPause.initial;

    friend bool operator==(const PersistedWindowSettings&, const PersistedWindowSettings&) = default;
};

// The window program's configuration file: GetUserDir() + "Cfg/camvexAVI.ini" (nothing is created).
[[nodiscard]] std::filesystem::path WindowSettingsFileName();

// Reads the file once; a missing or unreadable file gives the initial values.
[[nodiscard]] PersistedWindowSettings ReadWindowSettings(const std::filesystem::path& iniFile);

// What the window does for empty directories at its start: the source becomes the folder above the
// program's folder with a trailing separator, the destination the source followed by "AVI". Where the
// program folder cannot be written (an installed copy), the source becomes the home folder with its
// separator and the destination the folder "AVI" in the user's videos folder.
void FillDirectoryDefaults(PersistedWindowSettings& settings, const std::string& exeFileName);
// The two defaults on their own: the folder above the program's folder, ending in the separator (empty
// for a program in the root folder), and IncludeBackslash(source) followed by "AVI".
[[nodiscard]] std::string DefaultSourceDir(const std::string& exeFileName);
[[nodiscard]] std::string DefaultDestDir(const std::string& sourceDir);

}  // namespace camvex
