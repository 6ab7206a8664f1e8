// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConvertOptions.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "base/Paths.h"
#include "persisted/WindowSettings.h"

namespace scenetool {
namespace {

// Parses all of `text` as a decimal int. A sign other than '-', surrounding spaces, trailing
// characters or an overflowing number make std::from_chars fail or stop early, and each of these
// throws just like a value outside [minimum, maximum]. For example, "--jobs" with "2000" and the
// range 1 to 1024 throws "--jobs takes a whole number from 1 to 1024, not '2000'".
int ParseInteger(const std::string& option, const std::string& text, int minimum, int maximum) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum) {
        throw UsageError{option + " takes a whole number from " + std::to_string(minimum) + " to " +
                         std::to_string(maximum) + ", not '" + text + "'"};
    }
    return value;
}

// An option "--name N" that sets a whole number within [minimum, maximum].
ConvertOption WholeNumber(const std::string& name, const std::string& valueName, int ConvertOptions::*field,
                          int minimum, int maximum, const std::string& help) {
    // The lambda captures name, field and the bounds by value, so the table entry stays valid
    // after this call returns. `options.*field` writes whichever int member the entry was built
    // for.
    return {{name, valueName, help}, [=](ConvertOptions& options, const std::string& value) {
                options.*field = ParseInteger("--" + name, value, minimum, maximum);
            }};
}

// The same for a setting the window shares: its range comes from the settings table.
ConvertOption WholeNumber(const std::string& name, const std::string& valueName, int ConvertOptions::*field,
                          const camvex::settings::IntegerSetting& setting, const std::string& help) {
    // Passes the setting's own minimum and maximum, so the command line accepts the same range as
    // the window does for that setting.
    return WholeNumber(name, valueName, field, setting.minimum, setting.maximum, help);
}

// A switch "--name" that sets a yes/no setting to `to`.
ConvertOption Switch(const std::string& name, bool ConvertOptions::*field, bool to, const std::string& help) {
    // The option's value is ignored. Giving the switch stores `to`; for example, --no-timestamp
    // stores false into useTimeStamp.
    return {{name, "", help}, [=](ConvertOptions& options, const std::string&) { options.*field = to; }};
}

// The window's persisted values as the options' starting point, so a scheduled job converts exactly as
// the user set things up in the window.
void StartFromWindowSettings(ConvertOptions& options) {
    // The window's settings file is read first and its directories are completed from the
    // executable's file name. That lets a run with --window-settings leave out SOURCE and DEST.
    camvex::PersistedWindowSettings window = camvex::ReadWindowSettings(camvex::WindowSettingsFileName());
    camvex::FillDirectoryDefaults(window, camvex::GetExeFileName());
    // Marks that the folders may come from the window. ParseConvertOptions then accepts a call
    // with no positional folders.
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
    // With automatic restart off in the window this stores 0, which OptionSettings::AutoRestart
    // reads as no restart. The keyframe interval, keep-going, json, shard, manifest, signing key
    // and jobs are not taken from the window and keep the struct's defaults.
    options.restartMinutes = window.autoRestart ? window.restartPauseMinutes : 0;
}

}  // namespace

camvex::Shard ParseShard(const std::string& option, const std::string& text) {
    // Upper bound for N. Because K < N is also checked, K never goes above 999999.
    constexpr int kMostShards = 1000000;
    const auto slash = text.find('/');
    // Builds the single error message used by both throw sites, only when one of them is reached.
    const auto wrong = [&] {
        return UsageError{option + " takes K/N, worker K (from 0) of N workers (N from 1 to " +
                          std::to_string(kMostShards) + "), not '" + text + "'"};
    };
    // Text without a '/', such as "3", is rejected here before any number is parsed.
    if (slash == std::string::npos) throw wrong();
    const std::string indexText = text.substr(0, slash);
    const std::string countText = text.substr(slash + 1);
    // These starting values do not matter on failure, because the combined check rejects the text
    // whenever a parse fails.
    int index = -1;
    int count = 0;
    const auto [indexEnd, indexError] =
        std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    const auto [countEnd, countError] =
        std::from_chars(countText.data(), countText.data() + countText.size(), count);
    // Each half must be parsed completely and give 1 <= N <= kMostShards and 0 <= K < N. For
    // example, "2/5" gives index 2 and count 5. "5/5" fails because K equals N, "/3" fails on the
    // empty K text, and "1/2/3" fails because "2/3" is not fully parsed.
    if (indexError != std::errc() || indexEnd != indexText.data() + indexText.size() ||
        countError != std::errc() || countEnd != countText.data() + countText.size() || count < 1 ||
        count > kMostShards || index < 0 || index >= count) {
        throw wrong();
    }
    camvex::Shard shard;
    shard.index = index;
    shard.count = count;
    return shard;
}

OptionSpec ShardOptionSpec() {
    return {
        "shard", "K/N",
        "worker K of N (K from 0): only the AVIs at positions K, K+N, K+2N, ... of the sorted list of all "
        "the tree's AVIs (a folder in --one-avi-per-day mode, else an archive); N workers with 0/N to "
        "N-1/N share the tree (default: the whole tree)"};
}

int ProcessorCores() {
    // The affinity mask, not the machine's count: a batch job is often given only some cores.
    cpu_set_t set;
    CPU_ZERO(&set);
    // A pid of 0 asks about the calling process. If the call fails, 1 is returned, and the max()
    // keeps the result at 1 or more even for an empty mask.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

// The build's CAMVEX_VERSION text, which is the same value RunExport puts into an export request.
std::string OptionSettings::ProgramVersion() const { return CAMVEX_VERSION; }

const std::vector<ConvertOption>& ConvertOptionTable() {
    // Built once, on the first call, as a function-local static. ParseConvertOptions applies the
    // entries in this order, and RunExport and ExportOptionSpecs pick export's options out of this
    // same table by name. Entries with an empty value name are switches; all others take a value.
    static const std::vector<ConvertOption> table = {
        {{"codec", "NAME",
          "video codec: a short name, FourCC or display text as scenetool codecs lists it (default: the "
          "first codec listed)"},
         [](ConvertOptions& options, const std::string& value) { options.codecName = value; }},
        WholeNumber("fps", "N", &ConvertOptions::frameRate, camvex::settings::kFrameRate,
                    "frames per second of the video, 1 to 100 (default 10)"),
        WholeNumber("keyframe-interval", "N", &ConvertOptions::keyFrameInterval, 1, 100000,
                    "frames from one key frame to the next, 1 to 100000, for codecs with inter frames "
                    "(H.264, MPEG-4) (default: one a second, the --fps value)"),
        WholeNumber("quality", "N", &ConvertOptions::qualityPercent, camvex::settings::kQuality,
                    "codec quality in percent, 1 to 100 (default 90)"),
        Switch("no-timestamp", &ConvertOptions::useTimeStamp, false,
               "do not draw the capture time into the frames (default: drawn)"),
        Switch("no-realtime", &ConvertOptions::realtime, false,
               "write every frame once instead of repeating it to fill the time until the next one, so the "
               "video no longer plays in real time (default: real time)"),
        Switch("one-avi-per-day", &ConvertOptions::oneAviPerDay, true,
               "one AVI file per source folder, named after the folder, instead of one per scene archive "
               "(default: one per archive)"),
        Switch("no-skip", &ConvertOptions::skipExisting, false,
               "convert a scene archive again even though its AVI file exists (default: skipped)"),
        WholeNumber("cpu-pause", "MS", &ConvertOptions::cpuPauseMs, camvex::settings::kCpuPause,
                    "pause after every written frame to spare the processor, 0 to 1000 milliseconds "
                    "(default 0)"),
        WholeNumber("restart-minutes", "N", &ConvertOptions::restartMinutes, camvex::settings::kRestartPause,
                    "run again N minutes (1 to 600) after each run ends, until Ctrl+C (default: one run)"),
        Switch("keep-going", &ConvertOptions::keepGoing, true,
               "a failing file is logged and the run goes on with the next one (default: the first failure "
               "ends the run)"),
        {ShardOptionSpec(), [](ConvertOptions& options,
                               const std::string& value) { options.shard = ParseShard("--shard", value); }},
        WholeNumber("jobs", "N", &ConvertOptions::jobs, 1, 1024,
                    "convert N AVIs at once, 1 to 1024, each in its own worker process; an AVI is never "
                    "split between workers and the AVIs are the same as with one (default: the number of "
                    "processor cores)"),
        Switch("json", &ConvertOptions::json, true,
               "one summary object on stdout; the per-file lines go to stderr (default: a summary line)"),
        Switch("manifest", &ConvertOptions::manifest, true,
               "write NAME.avi.manifest.json beside every AVI: the video's and every source frame's SHA-256, "
               "for scenetool verify (default: none)"),
        {{"sign", "KEYFILE",
          "sign every manifest with this OpenSSH private key (Ed25519 or RSA) into "
          "NAME.avi.manifest.json.sig, "
          "which ssh-keygen -Y verify checks with the namespace camvex-manifest; implies --manifest. A key "
          "with a passphrase signs through ssh-agent (ssh-add it first); nothing asks for a passphrase"},
         [](ConvertOptions& options, const std::string& value) { options.signingKey = value; }},
        {{"window-settings", "",
          "start from the folders and settings the window program saved in Cfg/camvexAVI.ini beside the "
          "programs; SOURCE and DEST may then be left out, options given here override the file"},
         [](ConvertOptions&, const std::string&) {}},  // applied before all others, see ParseConvertOptions
    };
    // The reference stays valid for the life of the program because the table is static.
    return table;
}

ConvertOptions ParseConvertOptions(const ParsedArguments& arguments) {
    ConvertOptions options;
    // The window's values are loaded before the loop below, so any option given explicitly
    // overwrites them whatever its position in the table.
    if (arguments.Has("--window-settings")) StartFromWindowSettings(options);
    for (const ConvertOption& option : ConvertOptionTable()) {
        const std::string name = "--" + option.spec.name;
        // A switch is only tested for presence and applied with an empty value. A value option is
        // applied only when a value was given, so every option left out keeps its default or its
        // window value.
        if (option.spec.valueName.empty()) {
            if (arguments.Has(name)) option.apply(options, {});
        } else if (const auto value = arguments.Option(name)) {
            option.apply(options, *value);
        }
    }
    // No WholeNumber entry can store 0 here because --jobs has a minimum of 1. So 0 still means
    // "not given", and the default becomes the cores this process may use.
    if (options.jobs == 0) options.jobs = ProcessorCores();
    const std::vector<std::string>& folders = arguments.positional;
    const bool foldersGiven = folders.size() == 2;
    // Accepted shapes are exactly two folders, or none together with --window-settings. One
    // folder, three folders, or none without --window-settings is a usage error.
    if (!foldersGiven && !(options.windowSettings && folders.empty()))
        throw UsageError{"needs a source and a destination folder"};
    // Folders given on the command line replace the window's folders.
    if (foldersGiven) {
        options.sourceDir = folders[0];
        options.destDir = folders[1];
    }
    // The error_code overload reports failure through `error` instead of throwing. A folder that
    // cannot be examined is therefore treated like a missing one. Only the source folder is
    // checked here.
    std::error_code error;
    if (!std::filesystem::is_directory(options.sourceDir, error)) {
        throw UsageError{"source folder " + options.sourceDir + " does not exist", false};
    }
    return options;
}

}  // namespace scenetool
