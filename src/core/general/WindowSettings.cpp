/*
 * Loads the window settings from an INI file and fills in default source and destination folders.
 * Each field keeps its default-initialized value when its key is missing, and sliders are clamped
 * into their setting's range. FillDirectoryDefaults must run after reading, because it fills in
 * only empty folders.
 */
#include "general/WindowSettings.h"

#include <algorithm>

#include "general/IniFile.h"
#include "general/Paths.h"

namespace camvex {

std::filesystem::path WindowSettingsFileName() {
    // Always uses the program folder, not the user folder that GetUserDir chooses.
    return std::filesystem::path(GetExeDir()) / "Cfg" / "camvexAVI.ini";
}

PersistedWindowSettings ReadWindowSettings(const std::filesystem::path& iniFile) {
    const IniDocument document = IniFile(iniFile).Load();
    PersistedWindowSettings result;
    auto readString = [&](const settings::TextSetting& setting, std::string& value) {
        value = document.ReadString("String", setting.Key(), value);
    };
    auto readBool = [&](const settings::BoolSetting& setting, bool& value) {
        value = document.ReadBool("Boolean", setting.Key(), value);
    };
    // The slider of a value control clamps a stored position into its range.
    auto readSlider = [&](const settings::IntegerSetting& setting, std::int32_t& value) {
        // Example: a stored 500 with the range 1..100 becomes 100.
        value = std::clamp(document.ReadInteger("Integer", setting.Key(), value), setting.minimum,
                           setting.maximum);
    };
    readString(settings::kSourceDir, result.sourceDir);
    readString(settings::kDestDir, result.destDir);
    readString(settings::kCodec, result.codecText);
    readBool(settings::kPreview, result.preview);
    readBool(settings::kSkipExisting, result.skipExisting);
    readBool(settings::kUseTimeStamp, result.useTimeStamp);
    readBool(settings::kRealtime, result.realtime);
    readBool(settings::kOneAviPerDay, result.oneAviPerDay);
    readBool(settings::kAutoRestart, result.autoRestart);
    readSlider(settings::kFrameRate, result.frameRateFps);
    readSlider(settings::kQuality, result.qualityPercent);
    readSlider(settings::kCpuPause, result.cpuPauseMs);
    readSlider(settings::kRestartPause, result.restartPauseMinutes);
    return result;
}

std::string DefaultSourceDir(const std::string& exeFileName) {
    // The program folder without its separator, then its own folder part: "/rec/conv/x" -> "/rec/".
    std::string programDir = exeFileName.substr(0, exeFileName.find_last_of(kPathSeparator) + 1);
    if (!programDir.empty()) programDir.pop_back();
    const auto cut = programDir.find_last_of(kPathSeparator);
    // "/x" becomes "" after pop_back, so no separator is left and the result is empty.
    return cut == std::string::npos ? std::string() : programDir.substr(0, cut + 1);
}

// "/rec/" gives "/rec/AVI"; an empty source gives "/AVI".
std::string DefaultDestDir(const std::string& sourceDir) { return IncludeBackslash(sourceDir) + "AVI"; }

void FillDirectoryDefaults(PersistedWindowSettings& settings, const std::string& exeFileName) {
    if (settings.sourceDir.empty()) settings.sourceDir = DefaultSourceDir(exeFileName);
    // Runs after sourceDir is filled, so the destination default is built from the final source
    // folder.
    if (settings.destDir.empty()) settings.destDir = DefaultDestDir(settings.sourceDir);
}

}  // namespace camvex
