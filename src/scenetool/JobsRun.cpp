// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobsRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConsoleRunObserver.h"
#include "JobPlan.h"
#include "JobProtocol.h"
#include "JobsSummary.h"
#include "JsonText.h"
#include "ProgressLine.h"
#include "WorkerProcess.h"
#include "base/Clock.h"
#include "conversion/PathListing.h"

namespace scenetool {
namespace {

using camvex::NowMs;

// A worker process and what the run knows of it.
struct Worker {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string outPending;
    std::string errPending;
    WorkerProgress progress;
    std::optional<nlohmann::json> summary;
    std::map<std::string, camvex::FileOutcome> outcomes;  // source path -> how its file ended
    bool ended = false;
    std::vector<int> fileIndexes;
    int lastPosition = -1;  // of the last file whose line it gave, in the single run's list
    int position = -1;      // of the file it converts now
    bool stopped = false;
};

class JobsRunner {
public:
    JobsRunner(const ConvertOptions& options, JobPlan plan, std::ostream& lines, bool terminal)
        : options_(options), plan_(std::move(plan)), lines_(lines), terminal_(terminal) {}

    JobsOutcome Run() {
        startMs_ = NowMs();
        for (std::size_t index = 0; index < plan_.shares.size(); ++index) {
            const WorkerProcess process = StartWorker(plan_.shares[index], terminal_ ? "progress" : "lines");
            Worker& worker = workers_.emplace_back();
            worker.pid = process.pid;
            worker.out = process.out;
            worker.err = process.err;
            worker.fileIndexes = plan_.fileIndexes[index];
        }
        bool forwarded = false;
        while (std::any_of(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.ended; })) {
            if (InterruptRequested().load() && !forwarded) {
                StopWorkers();
                forwarded = true;
            }
            Poll();
            if (!options_.keepGoing) StopWorkersPastFailure();
            DrawProgress(false);
        }
        ClearProgress();
        return Merged();
    }

private:
    void StopWorkers() {
        for (Worker& worker : workers_) {
            if (!worker.ended) ::kill(worker.pid, SIGTERM);
            worker.stopped = true;
        }
    }

    // Without --keep-going a single run ends at its first failure: what comes before it in the list is
    // still converted, what comes after it is not. A worker past the failure is stopped.
    void StopWorkersPastFailure() {
        std::optional<int> failedAt;
        for (const Worker& worker : workers_) {
            if (!worker.summary) continue;
            for (const nlohmann::json& failure : ArrayOf(*worker.summary, "failures")) {
                const auto found = plan_.fileIndex.find(TextOf(failure, "source"));
                // A folder that could not be read ends no run.
                if (found != plan_.fileIndex.end())
                    failedAt = std::min(failedAt.value_or(found->second), found->second);
            }
        }
        if (!failedAt) return;
        for (Worker& worker : workers_) {
            if (worker.ended || worker.stopped || worker.position <= *failedAt) continue;
            worker.stopped = true;
            ::kill(worker.pid, SIGTERM);
        }
    }

    void Poll() {
        std::vector<pollfd> descriptors;
        for (const Worker& worker : workers_) {
            if (worker.out >= 0) descriptors.push_back({worker.out, POLLIN, 0});
            if (worker.err >= 0) descriptors.push_back({worker.err, POLLIN, 0});
        }
        if (::poll(descriptors.data(), descriptors.size(), static_cast<int>(kProgressRefreshIntervalMs)) <= 0)
            return;
        for (Worker& worker : workers_) {
            for (const pollfd& descriptor : descriptors) {
                if (descriptor.revents == 0) continue;
                if (descriptor.fd == worker.out) ReadFrom(worker, worker.out, worker.outPending, true);
                if (descriptor.fd == worker.err) ReadFrom(worker, worker.err, worker.errPending, false);
            }
            if (!worker.ended && worker.out < 0 && worker.err < 0) Reap(worker);
        }
    }

    // Both of its streams are closed: the worker has ended, and the lines held for its files may go.
    void Reap(Worker& worker) {
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        worker.ended = true;
        WriteHeldLines();
        WriteHeldLog();
    }

    void ReadFrom(Worker& worker, int& descriptor, std::string& pending, bool fromStdout) {
        char buffer[65536];
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) return;
        if (got > 0) pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            HandleLine(worker, pending.substr(start, end - start), fromStdout);
        pending.erase(0, start);
        if (got <= 0) {
            if (!pending.empty()) HandleLine(worker, pending, fromStdout);
            pending.clear();
            ::close(descriptor);
            descriptor = -1;
        }
    }

    void HandleLine(Worker& worker, const std::string& line, bool fromStdout) {
        if (!fromStdout) {
            ClearProgress();
            std::cerr << line << "\n" << std::flush;
            return;
        }
        const WorkerRecord record = ParseRecord(line);
        if (record.progress) {
            TakeProgress(worker, *record.progress);
        } else if (record.outcome) {
            TakeOutcome(worker, *record.outcome);
        } else if (record.logLine) {
            TakeLogLine(*record.logLine);
        } else if (record.summaryJson) {
            TakeSummary(worker, *record.summaryJson);
        } else {
            WriteLine(line);
        }
    }

    void TakeProgress(Worker& worker, const WorkerProgress& progress) {
        worker.progress = progress;
        fileName_ = camvex::FileNamePart(progress.sourcePath);
        const auto found = plan_.fileIndex.find(progress.sourcePath);
        if (found != plan_.fileIndex.end()) worker.position = std::max(worker.position, found->second);
    }

    void TakeOutcome(Worker& worker, const camvex::FileOutcome& outcome) {
        worker.outcomes[outcome.sourcePath] = outcome;
        const auto found = plan_.fileIndex.find(outcome.sourcePath);
        if (found != plan_.fileIndex.end()) settled_.insert(found->second);
        WriteHeldLog();
        if (found != plan_.fileIndex.end() && !terminal_) HoldLine(worker, found->second, outcome);
    }

    // Held until the files before it are settled; a line of no file (an unreadable folder, before
    // the first file) or of a file already passed goes out at once.
    void TakeLogLine(const WorkerLogLine& logLine) {
        const auto found = plan_.fileIndex.find(logLine.sourcePath);
        if (found == plan_.fileIndex.end() || found->second < nextLog_) {
            ClearProgress();
            std::cerr << logLine.line << "\n" << std::flush;
        } else {
            heldLog_[found->second].push_back(logLine.line);
            WriteHeldLog();
        }
    }

    void TakeSummary(Worker& worker, const std::string& json) {
        // A summary that does not parse counts as an empty one.
        nlohmann::json summary = ParseJsonText(json);
        worker.summary = summary.is_object() ? std::move(summary) : nlohmann::json::object();
        // A worker's end moves the whole run on by its share: shown at once, not only when another
        // record happens to come after it.
        DrawProgress(true);
    }

    // The file's line, numbered as the single run numbers it, waits for the lines before it.
    void HoldLine(Worker& worker, int position, camvex::FileOutcome outcome) {
        worker.lastPosition = std::max(worker.lastPosition, position);
        worker.position = std::max(worker.position, position);
        outcome.index = position;
        outcome.fileCount = plan_.fileCount;
        heldLines_.emplace(position, PerFileLine(outcome));
        WriteHeldLines();
    }

    // The failure log in the order of the single run's list: a file's lines wait until every file
    // before it is settled (or its worker has ended).
    void WriteHeldLog() {
        while (nextLog_ < plan_.fileCount) {
            const auto held = heldLog_.find(nextLog_);
            const Worker& owner =
                workers_[static_cast<std::size_t>(plan_.ownerOf[static_cast<std::size_t>(nextLog_)])];
            const bool settled = settled_.count(nextLog_) > 0 || owner.ended;
            // Every file before it is settled and said: its lines may go now, even before its own end.
            if (held != heldLog_.end()) {
                ClearProgress();
                for (const std::string& line : held->second) std::cerr << line << "\n";
                std::cerr << std::flush;
                heldLog_.erase(held);
            }
            if (!settled) return;
            ++nextLog_;
        }
    }

    void WriteLine(const std::string& line) {
        ClearProgress();
        lines_ << line << "\n" << std::flush;
    }

    // The per-file lines in the order of the single run's list: a line waits for those before it,
    // unless their worker has gone past them (a file a cancel or failure left without a line).
    void WriteHeldLines() {
        while (nextLine_ < plan_.fileCount) {
            const auto held = heldLines_.find(nextLine_);
            if (held != heldLines_.end()) {
                WriteLine(held->second);
                heldLines_.erase(held);
            } else {
                const Worker& owner =
                    workers_[static_cast<std::size_t>(plan_.ownerOf[static_cast<std::size_t>(nextLine_)])];
                if (!owner.ended && owner.lastPosition < nextLine_) return;
                // Its worker died before it said anything about the file: it is a failure.
                if (!owner.summary && !terminal_ && !Settled(owner, nextLine_)) {
                    camvex::FileOutcome failed;
                    failed.index = nextLine_;
                    failed.fileCount = plan_.fileCount;
                    failed.sourcePath = plan_.filePaths[static_cast<std::size_t>(nextLine_)];
                    failed.status = camvex::FileOutcome::Status::Failed;
                    WriteLine(PerFileLine(failed));
                }
            }
            ++nextLine_;
        }
    }

    void DrawProgress(bool force) {
        if (!terminal_ || fileName_.empty()) return;
        const std::int64_t now = NowMs();
        if (!force && now - lastDrawMs_ < kProgressRefreshIntervalMs) return;
        lastDrawMs_ = now;
        double done = 0;
        std::int64_t listed = 0;
        ProgressFigures figures;
        for (const Worker& worker : workers_) {
            listed += worker.progress.listedBytes;
            if (worker.summary) {
                done += static_cast<double>(worker.progress.listedBytes);
                figures.framesWritten += IntegerOf(*worker.summary, "frames_written");
                figures.bytesRead += IntegerOf(*worker.summary, "source_bytes");
                figures.bytesWritten += IntegerOf(*worker.summary, "dest_bytes");
            } else {
                done += worker.progress.doneBytes;
                figures.framesWritten += worker.progress.framesWritten;
                figures.bytesRead += worker.progress.bytesRead;
                figures.bytesWritten += worker.progress.bytesWritten;
            }
        }
        figures.fraction = listed > 0 ? done / static_cast<double>(listed) : 0.0;
        figures.elapsedMs = now - startMs_;
        figures.fileName = fileName_;
        DrawProgressLine(figures, progressWidth_);
    }

    void ClearProgress() {
        if (terminal_) ClearProgressLine(progressWidth_);
    }

    [[nodiscard]] bool Settled(const Worker& worker, int position) const {
        const auto found = worker.outcomes.find(plan_.filePaths[static_cast<std::size_t>(position)]);
        return found != worker.outcomes.end() &&
               found->second.status != camvex::FileOutcome::Status::Failed &&
               found->second.status != camvex::FileOutcome::Status::Cancelled;
    }

    [[nodiscard]] JobsOutcome Merged() const {
        std::vector<nlohmann::json> summaries;
        bool lost = false;
        for (const Worker& worker : workers_) {
            if (worker.summary) {
                summaries.push_back(*worker.summary);
                continue;
            }
            lost = true;
            summaries.push_back(
                LostWorkerSummary(plan_, worker.fileIndexes, worker.outcomes, worker.progress));
            // Its failures are said on stderr as any run says its failures.
            for (const nlohmann::json& failure : ArrayOf(summaries.back(), "failures"))
                std::cerr << TextOf(failure, "source") << "\n" << TextOf(failure, "message") << "\n";
        }
        JobsOutcome outcome;
        outcome.summary = MergeSummaries(plan_, summaries, InterruptRequested().load());
        outcome.failed =
            lost || FlagOf(outcome.summary, "cancelled") || !ArrayOf(outcome.summary, "failures").empty();
        if (lost && !InterruptRequested().load())
            std::cerr << "scenetool convert: a worker ended without its summary\n" << std::flush;
        return outcome;
    }

    const ConvertOptions& options_;
    const JobPlan plan_;
    std::ostream& lines_;
    bool terminal_;
    std::vector<Worker> workers_;
    std::int64_t startMs_ = 0;
    std::int64_t lastDrawMs_ = 0;
    std::size_t progressWidth_ = 0;
    std::string fileName_;
    std::map<int, std::string> heldLines_;
    int nextLine_ = 0;
    std::map<int, std::vector<std::string>> heldLog_;  // position -> failure-log lines
    std::set<int> settled_;                            // positions whose outcome has come
    int nextLog_ = 0;
};

}  // namespace

std::optional<JobsOutcome> RunJobs(const ConvertOptions& options, std::ostream& lines, bool terminal) {
    if (options.jobs < 2) return std::nullopt;
    JobPlan plan = PlanJobs(options);
    if (plan.shares.size() < 2) return std::nullopt;
    return JobsRunner(options, std::move(plan), lines, terminal).Run();
}

void PrintSummary(const nlohmann::json& summary, std::ostream& out) {
    const auto number = [&](const char* key) { return IntegerOf(summary, key); };
    out << "files " << number("files") << ", converted " << number("converted") << ", skipped "
        << number("skipped");
    if (number("no_frames") > 0) out << ", without frames " << number("no_frames");
    if (number("being_written") > 0) out << ", being written by another run " << number("being_written");
    out << ", failures " << ArrayOf(summary, "failures").size() << ", frames written "
        << number("frames_written") << ", read " << number("source_bytes") << " bytes, written "
        << number("dest_bytes") << " bytes" << (FlagOf(summary, "cancelled") ? ", cancelled" : "") << "\n";
    for (const nlohmann::json& output : ArrayOf(summary, "outputs"))
        out << "  " << (output.is_string() ? output.get<std::string>() : std::string()) << "\n";
}

}  // namespace scenetool
