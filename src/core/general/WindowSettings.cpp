#include "general/WindowSettings.h"

#include <algorithm>

#include "general/IniFile.h"
#include "general/Paths.h"

namespace camvex {
namespace {

constexpr const char* kForm = "camvexAVIForm.";

std::string Key(const char* componentPath) { return kForm + std::string(componentPath); }

}  // namespace

std::filesystem::path WindowSettingsFileName() {
    return std::filesystem::path(GetUserDir()) / "Cfg" / "camvexAVI.ini";
}

PersistedWindowSettings ReadWindowSettings(const std::filesystem::path& iniFile) {
    const IniDocument document = IniFile(iniFile).Load();
    PersistedWindowSettings settings;
    auto readString = [&](const char* path, std::string& value) {
        value = document.ReadString("String", Key(path), value);
    };
    auto readBool = [&](const char* path, bool& value) {
        value = document.ReadBool("Boolean", Key(path), value);
    };
    // The slider of a value control clamps a stored position into its range.
    auto readSlider = [&](const char* path, std::int32_t& value, std::int32_t minimum, std::int32_t maximum) {
        value = std::clamp(document.ReadInteger("Integer", Key(path), value), minimum, maximum);
    };
    readString("SourceDirEdit", settings.sourceDir);
    readString("DestDirEdit", settings.destDir);
    readString("CodecComboBox", settings.codecText);
    readBool("PreviewCheckBox", settings.preview);
    readBool("SkipCheckBox", settings.skipExisting);
    readBool("UseTimeStampCheckBox", settings.useTimeStamp);
    readBool("RealtimeCheckBox", settings.realtime);
    readBool("OneAVIPerDayCheckBox", settings.oneAviPerDay);
    readBool("AutoRestartCheckBox", settings.autoRestart);
    readSlider("FrameRateValue.ScrollBar", settings.frameRateFps, 1, 100);
    readSlider("QualityValue.ScrollBar", settings.qualityPercent, 1, 100);
    readSlider("CPUPauseValue.ScrollBar", settings.cpuPauseMs, 0, 1000);
    readSlider("PauseValue.ScrollBar", settings.restartPauseMinutes, 1, 600);
    return settings;
}

void FillDirectoryDefaults(PersistedWindowSettings& settings, const std::string& exeFileName) {
    if (settings.sourceDir.empty()) {
        // The program folder without its separator, then its own folder part: "/rec/conv/x" -> "/rec/".
        std::string programDir = exeFileName.substr(0, exeFileName.find_last_of(kPathSeparator) + 1);
        if (!programDir.empty()) programDir.pop_back();
        const auto cut = programDir.find_last_of(kPathSeparator);
        settings.sourceDir = cut == std::string::npos ? std::string() : programDir.substr(0, cut + 1);
    }
    if (settings.destDir.empty()) settings.destDir = IncludeBackslash(settings.sourceDir) + "AVI";
}

}  // namespace camvex
