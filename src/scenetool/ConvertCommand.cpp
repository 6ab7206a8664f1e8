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

#include "CommandRegistry.h"
#include "ConsoleConversionView.h"
#include "ConvertOptions.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionRun.h"

namespace scenetool {
namespace {

constexpr int kExitInterrupted = 130;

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

int RunConvert(const std::vector<std::string>& arguments) {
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

const CommandRegistration kConvert{
    "convert", {"convert the scene archives below SOURCE into AVI files below DEST", RunConvert, true}};

}  // namespace
}  // namespace scenetool
