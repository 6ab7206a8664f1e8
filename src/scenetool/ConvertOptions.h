// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of `scenetool convert` and the conversion settings they give. The defaults are the
// window's initial values.

#include <functional>
#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "config/SettingsTable.h"
#include "conversion/ConversionSettings.h"

namespace scenetool {

struct ConvertOptions {
    std::string sourceDir;
    std::string destDir;
    std::string codecName;  // empty: the first codec of the list
    int frameRate = camvex::settings::kFrameRate.initial;
    int keyFrameInterval = 0;  // frames from one key frame to the next; 0: one a second
    int qualityPercent = camvex::settings::kQuality.initial;
    bool useTimeStamp = camvex::settings::kUseTimeStamp.initial;
    bool realtime = camvex::settings::kRealtime.initial;
    bool oneAviPerDay = camvex::settings::kOneAviPerDay.initial;
    bool skipExisting = camvex::settings::kSkipExisting.initial;
    int cpuPauseMs = camvex::settings::kCpuPause.initial;
    int restartMinutes = 0;  // 0: no automatic restart
    bool keepGoing = false;
    bool json = false;
    camvex::Shard shard;     // --shard K/N: only every N-th group, from the K-th (default: all)
    bool manifest = false;   // NAME.avi.manifest.json beside every AVI
    std::string signingKey;  // --sign KEYFILE: NAME.avi.manifest.json.sig beside every manifest
    int jobs = 0;            // groups converted at once; 0 until parsed, then the processor cores by default
    // --window-settings: every value above starts from what the window persisted in its configuration
    // file; options given explicitly override it.
    bool windowSettings = false;
};

// One option of `scenetool convert`: how it is written, what it means, and what it does to the
// options. A new option is one entry of ConvertOptionTable() (and its field above).
struct ConvertOption {
    OptionSpec spec;
    // value: empty for a switch. Throws UsageError for a value out of range.
    std::function<void(ConvertOptions& options, const std::string& value)> apply;
};

[[nodiscard]] const std::vector<ConvertOption>& ConvertOptionTable();

struct ParsedArguments;

// Fails with UsageError for missing or out-of-range values, or missing folders.
[[nodiscard]] ConvertOptions ParseConvertOptions(const ParsedArguments& arguments);

// "K/N" with 0 <= K < N; fails with UsageError naming `option` otherwise.
[[nodiscard]] camvex::Shard ParseShard(const std::string& option, const std::string& text);

// The --shard entry, shared by convert and plan.
[[nodiscard]] OptionSpec ShardOptionSpec();

// The processors this process may run on (at least 1): the default of --jobs.
[[nodiscard]] int ProcessorCores();

// The settings a run reads, answered from the options (they do not change during a run).
class OptionSettings : public camvex::ConversionSettings {
public:
    OptionSettings(const ConvertOptions& options, camvex::TCompressor* compressor)
        : options_(options), compressor_(compressor) {}

    [[nodiscard]] camvex::TCompressor* Compressor() const override { return compressor_; }
    [[nodiscard]] int QualityPercent() const override { return options_.qualityPercent; }
    [[nodiscard]] int FrameRate() const override { return options_.frameRate; }
    [[nodiscard]] int KeyFrameInterval() const override { return options_.keyFrameInterval; }
    [[nodiscard]] std::string SourceDir() const override { return options_.sourceDir; }
    [[nodiscard]] std::string DestDir() const override { return options_.destDir; }
    [[nodiscard]] bool SkipExisting() const override { return options_.skipExisting; }
    [[nodiscard]] bool OneAviPerDay() const override { return options_.oneAviPerDay; }
    [[nodiscard]] bool UseTimeStamp() const override { return options_.useTimeStamp; }
    [[nodiscard]] int CpuPauseMs() const override { return options_.cpuPauseMs; }
    [[nodiscard]] bool Realtime() const override { return options_.realtime; }
    [[nodiscard]] bool Preview() const override { return false; }
    [[nodiscard]] bool AutoRestart() const override { return options_.restartMinutes > 0; }
    [[nodiscard]] int RestartPauseMinutes() const override { return options_.restartMinutes; }
    [[nodiscard]] bool KeepGoing() const override { return options_.keepGoing; }
    [[nodiscard]] camvex::Shard RunShard() const override { return options_.shard; }
    [[nodiscard]] bool WriteManifest() const override {
        return options_.manifest || !options_.signingKey.empty();
    }
    [[nodiscard]] std::string ManifestSigningKey() const override { return options_.signingKey; }
    [[nodiscard]] std::string ProgramVersion() const override;

private:
    const ConvertOptions& options_;
    camvex::TCompressor* compressor_;
};

}  // namespace scenetool
