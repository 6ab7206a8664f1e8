// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One definition of every conversion setting the window persists: the control's component name (its
// key below the form's name in the configuration file), its initial value and its range. The window
// builds its controls from it, the window-settings reader reads the configuration file with it and
// `scenetool convert` takes its defaults and option ranges from it, so the three always agree.

#include <cstdint>
#include <string>

namespace camvex::settings {

// The main window's component name: the first level of every persisted key.
inline constexpr const char* kFormName = "camvexAVIForm";
// The slider inside every value control; its position is the persisted value.
inline constexpr const char* kSliderName = "ScrollBar";

struct IntegerSetting {
    const char* component;
    const char* caption;
    std::int32_t initial;
    std::int32_t minimum;
    std::int32_t maximum;
    const char* unit;
    // "camvexAVIForm.<component>.ScrollBar" in the section "Integer".
    [[nodiscard]] std::string Key() const {
        return std::string(kFormName) + "." + component + "." + kSliderName;
    }
};

struct BoolSetting {
    const char* component;
    const char* caption;
    bool initial;
    // "camvexAVIForm.<component>" in the section "Boolean".
    [[nodiscard]] std::string Key() const { return std::string(kFormName) + "." + component; }
};

struct TextSetting {
    const char* component;
    // "camvexAVIForm.<component>" in the section "String"; the initial value is empty.
    [[nodiscard]] std::string Key() const { return std::string(kFormName) + "." + component; }
};

inline constexpr TextSetting kSourceDir{"SourceDirEdit"};
inline constexpr TextSetting kDestDir{"DestDirEdit"};
// The selected codec's display text, "<name> [<description>]".
inline constexpr TextSetting kCodec{"CodecComboBox"};

inline constexpr IntegerSetting kFrameRate{"FrameRateValue", "Framerate", 10, 1, 100, "fps"};
inline constexpr IntegerSetting kQuality{"QualityValue", "Quality", 90, 1, 100, "%"};
// Its caption is a word, not the component name, which a screen reader would otherwise read out.
inline constexpr IntegerSetting kRestartPause{"PauseValue", "Pause", 30, 1, 600, "min"};
// Milliseconds after every written frame; shown without a unit.
inline constexpr IntegerSetting kCpuPause{"CPUPauseValue", "CPU Pause", 0, 0, 1000, ""};

inline constexpr BoolSetting kPreview{"PreviewCheckBox", "Preview", true};
inline constexpr BoolSetting kSkipExisting{"SkipCheckBox", "Skip scene file, if AVI already exists", true};
inline constexpr BoolSetting kUseTimeStamp{"UseTimeStampCheckBox", "Use TimeStamp", true};
inline constexpr BoolSetting kRealtime{"RealtimeCheckBox", "Create realtime avi (fill up spaces)", true};
inline constexpr BoolSetting kOneAviPerDay{"OneAVIPerDayCheckBox", "One AVI per day", false};
inline constexpr BoolSetting kAutoRestart{"AutoRestartCheckBox", "Active", false};

}  // namespace camvex::settings
