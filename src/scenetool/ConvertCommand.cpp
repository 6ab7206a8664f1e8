// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert: the conversion run without a window, on the same engine.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "ConsoleRunObserver.h"
#include "ConvertOptions.h"
#include "JobProtocol.h"
#include "JobsRun.h"
#include "JsonText.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "codec/JpegFrameEncoder.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionRun.h"
#include "evidence/SshSignature.h"

namespace scenetool {
namespace {

// Keys in alphabetical order (nlohmann::json's own), as scripts reading the summary know it.
nlohmann::json SummaryJson(const camvex::ConversionRun& run) {
    const camvex::RunSummary& summary = run.Summary();
    nlohmann::json failures = nlohmann::json::array();
    for (const auto& failure : summary.failures)
        failures.push_back({{"source", failure.source}, {"message", failure.message}});
    nlohmann::json outputs = nlohmann::json::array();
    for (const auto& output : summary.outputs) outputs.push_back(output);
    return {{"files", summary.files},
            {"converted", summary.converted},
            {"skipped", summary.skipped},
            {"no_frames", summary.noFrames},
            {"being_written", summary.beingWritten},
            {"frames_written", static_cast<std::int64_t>(summary.framesWritten)},
            {"source_bytes", static_cast<std::int64_t>(run.SourceSize())},
            {"dest_bytes", static_cast<std::int64_t>(run.DestSize())},
            {"cancelled", summary.cancelled},
            {"failures", failures},
            {"outputs", outputs}};
}

camvex::TCompressor* ChooseCompressor(const std::string& name) {
    if (name.empty()) {
        camvex::EnumerateCompressors();
        return camvex::CompressorList().empty() ? nullptr : camvex::CompressorList().front().get();
    }
    camvex::EnumerateCompressorsMatching(name);
    camvex::TCompressor* compressor = camvex::FindCompressor(name);
    if (compressor == nullptr) throw UsageError{"no codec '" + name + "' (see scenetool codecs)"};
    return compressor;
}

// Waits for the armed restart; false when interrupted meanwhile.
bool WaitForRestart(std::int64_t intervalMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    while (std::chrono::steady_clock::now() < until) {
        if (InterruptRequested().load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !InterruptRequested().load();
}

// One run of this process's own: the whole tree, or a worker's share of it.
struct OwnRun {
    nlohmann::json summary;
    std::int64_t restartMs = 0;
};

int RunConvert(const ParsedArguments& arguments) {
    ConvertOptions options = ParseConvertOptions(arguments);
    const OptionSettings settings(options, ChooseCompressor(options.codecName));
    // A worker of --jobs: its share comes on stdin, its lines and records go to the run that started it.
    const char* workerMode = std::getenv(kWorkerVariable);
    const bool worker = workerMode != nullptr;
    // A key that cannot sign fails the run once, before any worker starts or any file is written.
    if (!worker && !options.signingKey.empty()) {
        const camvex::evidence::ManifestSigner usable(options.signingKey);
    }
    if (worker) {
        ReadAssignment(std::string(std::istreambuf_iterator<char>(std::cin), {}), options.shard);
        options.restartMinutes = 0;  // the run that started it restarts
        // With a worker on every core, a band thread would only add its start and hand-over
        // (about 5 % more processor time over a tree); the bytes are the same either way.
        camvex::JpegFrameEncoder::SetBandThreads(options.jobs < ProcessorCores());
        options.jobs = 1;
    }
    const bool terminal = isatty(STDERR_FILENO) != 0;
    std::ostream& lines = options.json && !worker ? std::cerr : std::cout;

    InstallInterruptHandler();
    // A reader that went away (a closed pipe) must not kill the run mid-AVI: the write fails
    // instead, and the run ends as it should before it says so.
    std::signal(SIGPIPE, SIG_IGN);

    // Made only when this process converts by itself: the workers have their own.
    std::optional<ConsoleRunObserver> observer;
    std::optional<camvex::QtOverlayCanvas> canvas;
    std::optional<camvex::QtTimeFormatter> timeFormatter;
    std::optional<camvex::ConversionRun> run;
    const auto ownRun = [&] {
        if (!run) {
            observer.emplace(lines, worker ? std::string(workerMode) == "progress" : terminal);
            if (worker) observer->SendProgressTo(std::cout);
            canvas.emplace();
            timeFormatter.emplace();
            run.emplace(settings, *observer, *canvas, *timeFormatter);
        }
        run->Execute(observer->StopToken());
        observer->ClearProgress();
        return OwnRun{SummaryJson(*run), observer->TakeRestartIntervalMs()};
    };

    bool failed = false;
    while (true) {
        nlohmann::json summary;
        std::int64_t restartMs = 0;
        if (std::optional<JobsOutcome> jobs = worker ? std::nullopt : RunJobs(options, lines, terminal)) {
            summary = jobs->summary;
            failed = failed || jobs->failed;
            if (options.restartMinutes > 0)
                restartMs = static_cast<std::int64_t>(options.restartMinutes) * 60 * 1000;
        } else {
            const OwnRun own = ownRun();
            summary = own.summary;
            restartMs = own.restartMs;
            failed = failed || !ArrayOf(summary, "failures").empty() || FlagOf(summary, "cancelled");
        }
        errno = 0;
        const std::string json = JsonText(summary);
        if (worker) {
            std::cout << SummaryRecord(json) << std::flush;
        } else if (options.json) {
            std::cout << json << "\n" << std::flush;
        } else {
            PrintSummary(summary, std::cout);
            std::cout << std::flush;
        }
        // A summary that did not arrive (a full disk, a closed pipe) is no success.
        if (!std::cout) {
            const int error = errno;
            std::cerr << "scenetool convert: could not write the output"
                      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
            return kExitFailure;
        }
        if (InterruptRequested().load()) return kExitInterrupted;
        if (restartMs <= 0) break;
        lines << "next run in " << restartMs / 60000 << " min\n" << std::flush;
        if (!WaitForRestart(restartMs)) return kExitInterrupted;
    }
    return failed ? kExitFailure : kExitOk;
}

std::vector<OptionSpec> ConvertOptionSpecs() {
    std::vector<OptionSpec> specs;
    for (const ConvertOption& option : ConvertOptionTable()) specs.push_back(option.spec);
    return specs;
}

const CommandRegistration kConvert{
    "convert",
    {.summary = "Converts every scene archive (*.sce) below SOURCE into an AVI file below DEST, mirroring "
                "the folders; the run of the window program, without a window.",
     .synopses = {"[OPTION]... SOURCE DEST", "--window-settings [OPTION]... [SOURCE DEST]"},
     .options = ConvertOptionSpecs(),
     .run = RunConvert,
     .needsGui = true,
     .notes = "The defaults are the window program's initial values. On a terminal a progress line shows "
              "the whole run (by the bytes of the listed scene archives), frames per second, MByte read and "
              "written and the time left; otherwise one line per file. A failure goes to stderr as two "
              "lines, the source file and the message. Ctrl+C cancels the run: the AVI being written is "
              "deleted. With --jobs N, N worker processes convert at once; the progress line, the per-file "
              "lines and the summary are those of one run, and Ctrl+C deletes every AVI being written.",
     .exitCodes = {{kExitOk, "every file converted or skipped"},
                   {kExitFailure, "a file failed, the run was cancelled, or no codec could be opened"},
                   {kExitUsage, "bad usage (unknown option, missing or wrong argument) or no source folder"},
                   {kExitInterrupted, "interrupted with Ctrl+C"}},
     .examples = {"convert /srv/recordings /srv/video --codec MJPG --fps 5",
                  "convert --window-settings --keep-going --json"}}};

}  // namespace
}  // namespace scenetool
