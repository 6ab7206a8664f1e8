// scenetool convert: the conversion run without a window, on the same engine.

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "ConsoleConversionView.h"
#include "ConvertOptions.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionRun.h"

namespace scenetool {
namespace {

QJsonObject SummaryJson(const camvex::ConversionRun& run) {
    const camvex::RunSummary& summary = run.Summary();
    QJsonArray failures;
    for (const auto& failure : summary.failures) {
        failures.append(QJsonObject{{"source", QString::fromStdString(failure.source)},
                                    {"message", QString::fromStdString(failure.message)}});
    }
    QJsonArray outputs;
    for (const auto& output : summary.outputs) outputs.append(QString::fromStdString(output));
    return QJsonObject{{"files", summary.files},
                       {"converted", summary.converted},
                       {"skipped", summary.skipped},
                       {"no_frames", summary.noFrames},
                       {"being_written", summary.beingWritten},
                       {"frames_written", static_cast<qint64>(summary.framesWritten)},
                       {"source_bytes", static_cast<qint64>(run.SourceSize())},
                       {"dest_bytes", static_cast<qint64>(run.DestSize())},
                       {"cancelled", summary.cancelled},
                       {"failures", failures},
                       {"outputs", outputs}};
}

void PrintSummary(const camvex::ConversionRun& run, std::ostream& out) {
    const camvex::RunSummary& summary = run.Summary();
    out << "files " << summary.files << ", converted " << summary.converted << ", skipped "
        << summary.skipped;
    if (summary.noFrames > 0) out << ", without frames " << summary.noFrames;
    if (summary.beingWritten > 0) out << ", being written by another run " << summary.beingWritten;
    out << ", failures " << summary.failures.size() << ", frames written " << summary.framesWritten
        << ", read " << run.SourceSize() << " bytes, written " << run.DestSize() << " bytes"
        << (summary.cancelled ? ", cancelled" : "") << "\n";
    for (const auto& output : summary.outputs) out << "  " << output << "\n";
}

camvex::TCompressor* ChooseCompressor(const std::string& name) {
    if (name.empty())
        return camvex::CompressorList().empty() ? nullptr : camvex::CompressorList().front().get();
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

int RunConvert(const ParsedArguments& arguments) {
    const ConvertOptions options = ParseConvertOptions(arguments);
    const OptionSettings settings(options, ChooseCompressor(options.codecName));

    std::ostream& lines = options.json ? std::cerr : std::cout;
    ConsoleConversionView view(lines, isatty(STDERR_FILENO) != 0);
    camvex::QtOverlayCanvas canvas;
    const camvex::QtTimeFormatter timeFormatter;
    camvex::ConversionRun run(settings, view, canvas, timeFormatter);
    view.Attach(run);
    InstallInterruptHandler();
    // A reader that went away (a closed pipe) must not kill the run mid-AVI: the write fails
    // instead, and the run ends as it should before it says so.
    std::signal(SIGPIPE, SIG_IGN);

    bool failed = false;
    while (true) {
        run.Execute();
        view.ClearProgress();
        failed = failed || !run.Summary().failures.empty() || run.Summary().cancelled;
        errno = 0;
        if (options.json) {
            std::cout << QJsonDocument(SummaryJson(run)).toJson(QJsonDocument::Compact).toStdString() << "\n"
                      << std::flush;
        } else {
            PrintSummary(run, std::cout);
            std::cout << std::flush;
        }
        // A summary that did not arrive (a full disk, a closed pipe) is no success.
        if (!std::cout) {
            const int error = errno;
            std::cerr << "scenetool convert: could not write the output"
                      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
            return kExitFailure;
        }
        const std::int64_t restartMs = view.TakeRestartIntervalMs();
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
              "deleted.",
     .exitCodes = {{kExitOk, "every file converted or skipped"},
                   {kExitFailure, "a file failed, the run was cancelled, or no codec could be opened"},
                   {kExitUsage, "bad usage (unknown option, missing or wrong argument) or no source folder"},
                   {kExitInterrupted, "interrupted with Ctrl+C"}},
     .examples = {"convert /srv/recordings /srv/video --codec MJPG --fps 5",
                  "convert --window-settings --keep-going --json"}}};

}  // namespace
}  // namespace scenetool
