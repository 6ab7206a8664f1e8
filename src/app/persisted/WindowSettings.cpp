// SPDX-License-Identifier: GPL-3.0-or-later
#include "persisted/WindowSettings.h"

#include <algorithm>

#include "base/Paths.h"
#include "config/IniFile.h"

namespace camvex {

std::filesystem::path WindowSettingsFileName() {
    return std::filesystem::path(GetUserDir()) / "Cfg" / "camvexAVI.ini";
}

namespace {

// Which stored setting fills which field, one table per kind of value.
template <typename Setting, typename Value>
struct FieldOf {
    const Setting& setting;
    Value PersistedWindowSettings::*field;
};

const FieldOf<settings::TextSetting, std::string> kTextFields[] = {
    {settings::kSourceDir, &PersistedWindowSettings::sourceDir},
    {settings::kDestDir, &PersistedWindowSettings::destDir},
    {settings::kCodec, &PersistedWindowSettings::codecText},
};
const FieldOf<settings::BoolSetting, bool> kBoolFields[] = {
    {settings::kPreview, &PersistedWindowSettings::preview},
    {settings::kSkipExisting, &PersistedWindowSettings::skipExisting},
    {settings::kUseTimeStamp, &PersistedWindowSettings::useTimeStamp},
    {settings::kRealtime, &PersistedWindowSettings::realtime},
    {settings::kOneAviPerDay, &PersistedWindowSettings::oneAviPerDay},
    {settings::kAutoRestart, &PersistedWindowSettings::autoRestart},
};
const FieldOf<settings::IntegerSetting, std::int32_t> kSliderFields[] = {
    {settings::kFrameRate, &PersistedWindowSettings::frameRateFps},
    {settings::kQuality, &PersistedWindowSettings::qualityPercent},
    {settings::kCpuPause, &PersistedWindowSettings::cpuPauseMs},
    {settings::kRestartPause, &PersistedWindowSettings::restartPauseMinutes},
};

}  // namespace

PersistedWindowSettings ReadWindowSettings(const std::filesystem::path& iniFile) {
    const IniDocument document = IniFile(iniFile).Load();
    PersistedWindowSettings result;
    for (const auto& [setting, field] : kTextFields)
        result.*field = document.ReadString("String", setting.Key(), result.*field);
    for (const auto& [setting, field] : kBoolFields)
        result.*field = document.ReadBool("Boolean", setting.Key(), result.*field);
    // The slider of a value control clamps a stored position into its range.
    for (const auto& [setting, field] : kSliderFields) {
        result.*field = std::clamp(document.ReadInteger("Integer", setting.Key(), result.*field),
                                   setting.minimum, setting.maximum);
    }
    return result;
}

std::string DefaultSourceDir(const std::string& exeFileName) {
    // An installed program lies among the system's folders, where no recording is and nothing may be
    // written: the user's own folders instead.
    if (!ProgramDirWritable()) return IncludeBackslash(GetHomeDir());
    // The program folder without its separator, then its own folder part: "/rec/conv/x" -> "/rec/".
    std::string programDir = exeFileName.substr(0, exeFileName.find_last_of(kPathSeparator) + 1);
    if (!programDir.empty()) programDir.pop_back();
    const auto cut = programDir.find_last_of(kPathSeparator);
    return cut == std::string::npos ? std::string() : programDir.substr(0, cut + 1);
}

std::string DefaultDestDir(const std::string& sourceDir) {
    if (!ProgramDirWritable()) return IncludeBackslash(GetXdgVideosDir()) + "AVI";
    return IncludeBackslash(sourceDir) + "AVI";
}

void FillDirectoryDefaults(PersistedWindowSettings& settings, const std::string& exeFileName) {
    if (settings.sourceDir.empty()) settings.sourceDir = DefaultSourceDir(exeFileName);
    if (settings.destDir.empty()) settings.destDir = DefaultDestDir(settings.sourceDir);
}

}  // namespace camvex
