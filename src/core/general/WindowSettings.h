#pragma once
// The settings the conversion window persists in its configuration file ("Cfg/camvexAVI.ini" beside
// the programs), read without the window, so a scheduled command-line run converts exactly as the user
// set it up in the window. Keys are the window's component paths; a missing or unreadable value gives
// the window's initial value, a stored slider position outside its range is clamped into it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace camvex {

struct PersistedWindowSettings {
    std::string sourceDir;  // empty when never stored (FillDirectoryDefaults supplies the window's default)
    std::string destDir;
    std::string codecText;  // the chosen codec's display text, "<name> [<description>]"; empty for none
    std::int32_t frameRateFps = 10;        // 1 ... 100
    std::int32_t qualityPercent = 90;      // 1 ... 100
    std::int32_t cpuPauseMs = 0;           // 0 ... 1000, pause after every written frame
    bool preview = true;
    bool skipExisting = true;              // skip a scene archive whose AVI already exists
    bool useTimeStamp = true;
    bool realtime = true;                  // repeat frames so the AVI plays in real time
    bool oneAviPerDay = false;             // one AVI per source folder
    bool autoRestart = false;
    std::int32_t restartPauseMinutes = 30; // 1 ... 600

    friend bool operator==(const PersistedWindowSettings&, const PersistedWindowSettings&) = default;
};

// The window program's configuration file: GetUserDir() + "Cfg/camvexAVI.ini" (nothing is created).
[[nodiscard]] std::filesystem::path WindowSettingsFileName();

// Reads the file once; a missing or unreadable file gives the initial values.
[[nodiscard]] PersistedWindowSettings ReadWindowSettings(const std::filesystem::path& iniFile);

// What the window does for empty directories at its start: the source becomes the folder above the
// program's folder with a trailing separator, the destination the source followed by "AVI".
void FillDirectoryDefaults(PersistedWindowSettings& settings, const std::string& exeFileName);

}  // namespace camvex
