#include "ConvertOptions.h"

#include <charconv>
#include <filesystem>

#include "CommandRegistry.h"
#include "general/Paths.h"
#include "general/WindowSettings.h"

namespace scenetool {
namespace {

int ParseInteger(const std::string& option, const std::string& text, int minimum, int maximum) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum) {
        throw UsageError{option + " takes a whole number from " + std::to_string(minimum) + " to " +
                         std::to_string(maximum) + ", not '" + text + "'"};
    }
    return value;
}

// The window's persisted values as the options' starting point, so a scheduled job converts exactly as
// the user set things up in the window.
void StartFromWindowSettings(ConvertOptions& options) {
    camvex::PersistedWindowSettings window = camvex::ReadWindowSettings(camvex::WindowSettingsFileName());
    camvex::FillDirectoryDefaults(window, camvex::GetExeFileName());
    options.windowSettings = true;
    options.sourceDir = window.sourceDir;
    options.destDir = window.destDir;
    options.codecName = window.codecText;
    options.frameRate = window.frameRateFps;
    options.qualityPercent = window.qualityPercent;
    options.cpuPauseMs = window.cpuPauseMs;
    options.useTimeStamp = window.useTimeStamp;
    options.realtime = window.realtime;
    options.oneAviPerDay = window.oneAviPerDay;
    options.skipExisting = window.skipExisting;
    options.restartMinutes = window.autoRestart ? window.restartPauseMinutes : 0;
}

}  // namespace

std::string OptionSettings::ProgramVersion() const { return CAMVEX_VERSION; }

const char* ConvertUsage() {
    return "usage: scenetool convert SOURCE DEST [options]  |  scenetool convert --window-settings [SOURCE DEST] [options]\n"
           "options: [--codec NAME] [--fps N] [--keyframe-interval N] [--quality N] [--no-timestamp]\n"
           "       [--no-realtime] [--one-avi-per-day] [--no-skip] [--cpu-pause MS] [--restart-minutes N]\n"
           "       [--keep-going] [--json] [--manifest]";
}

ConvertOptions ParseConvertOptions(const std::vector<std::string>& arguments) {
    ConvertOptions options;
    for (const std::string& argument : arguments) {
        if (argument == "--window-settings") StartFromWindowSettings(options);
    }
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError{argument + " needs a value"};
            return arguments[++i];
        };
        if (argument == "--codec") {
            options.codecName = value();
        } else if (argument == "--fps") {
            options.frameRate = ParseInteger(argument, value(), 1, 100);
        } else if (argument == "--keyframe-interval") {
            options.keyFrameInterval = ParseInteger(argument, value(), 1, 100000);
        } else if (argument == "--quality") {
            options.qualityPercent = ParseInteger(argument, value(), 1, 100);
        } else if (argument == "--cpu-pause") {
            options.cpuPauseMs = ParseInteger(argument, value(), 0, 1000);
        } else if (argument == "--restart-minutes") {
            options.restartMinutes = ParseInteger(argument, value(), 1, 600);
        } else if (argument == "--no-timestamp") {
            options.useTimeStamp = false;
        } else if (argument == "--no-realtime") {
            options.realtime = false;
        } else if (argument == "--one-avi-per-day") {
            options.oneAviPerDay = true;
        } else if (argument == "--no-skip") {
            options.skipExisting = false;
        } else if (argument == "--keep-going") {
            options.keepGoing = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--manifest") {
            options.manifest = true;
        } else if (argument == "--window-settings") {
            // taken before the other options, so that those override it
        } else if (argument.starts_with("--")) {
            throw UsageError{"unknown option " + argument + "\n" + ConvertUsage()};
        } else {
            folders.push_back(argument);
        }
    }
    const bool foldersGiven = folders.size() == 2;
    if (!foldersGiven && !(options.windowSettings && folders.empty()))
        throw UsageError{std::string("needs a source and a destination folder\n") + ConvertUsage()};
    if (foldersGiven) {
        options.sourceDir = folders[0];
        options.destDir = folders[1];
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options.sourceDir, error)) {
        throw UsageError{"source folder " + options.sourceDir + " does not exist"};
    }
    return options;
}

}  // namespace scenetool
