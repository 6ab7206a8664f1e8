// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobsRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <set>

#include "ConsoleRunObserver.h"
#include "JobProtocol.h"
#include "JsonText.h"
#include "ProgressLine.h"
#include "base/Clock.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/FileSize.h"
#include "base/UniqueFd.h"
#include "conversion/PathListing.h"
#include "conversion/RunPlan.h"

extern char** environ;

namespace scenetool {
namespace {

using camvex::FileBytes;
using camvex::NowMs;

constexpr const char* kLostWorkerMessage =
    "Not converted: the worker converting it ended without its summary";

// The groups a single run with these options would take on, and how they are shared out.
struct JobPlan {
    int fileCount = 0;                          // listed files of the shard
    std::map<std::string, int> fileIndex;       // source path -> position in the single run's list
    std::vector<std::string> filePaths;         // position in the single run's list -> source path
    std::map<std::string, std::size_t> aviAt;   // AVI -> position of its group
    std::vector<camvex::Shard> shares;          // one per worker
    std::vector<std::vector<int>> fileIndexes;  // per worker: its files' positions in the single run
    std::vector<int> ownerOf;                   // per file of the single run: its worker
};

JobPlan PlanJobs(const ConvertOptions& options) {
    std::vector<std::string> entries;
    camvex::ListFiles(options.sourceDir, "*.sce", entries, std::string(1, camvex::kPathSeparator));
    camvex::SortSceneFiles(entries);
    const std::vector<camvex::EntryGroup> groups = camvex::GroupEntries(entries, options.oneAviPerDay);
    const std::string sourcePrefix = camvex::ExcludeBackslash(options.sourceDir);

    // Groups whose AVI is the same stay together (a single run fails the second of them).
    struct Unit {
        std::vector<std::size_t> positions;
        std::int64_t bytes = 0;
    };
    std::vector<Unit> units;
    std::map<std::string, std::size_t> unitOfAvi;
    std::map<std::size_t, std::vector<int>> filesOfGroup;
    JobPlan plan;
    for (std::size_t position = 0; position < groups.size(); ++position) {
        if (!camvex::InShard(position, options.shard)) continue;
        std::string avi;
        try {
            avi = camvex::GroupAviPath(options.sourceDir, options.destDir, entries[groups[position].first],
                                       options.oneAviPerDay);
        } catch (const std::exception&) {
            // The run fails this group by itself; alone in its unit it holds up nobody.
        }
        std::size_t unit = units.size();
        if (!avi.empty()) {
            const auto [found, added] = unitOfAvi.try_emplace(avi, units.size());
            unit = found->second;
            plan.aviAt.try_emplace(avi, position);
        }
        if (unit == units.size()) units.emplace_back();
        units[unit].positions.push_back(position);
        for (std::size_t entry = groups[position].first; entry < groups[position].end; ++entry) {
            const std::string path = sourcePrefix + entries[entry];
            units[unit].bytes += FileBytes(path);
            plan.fileIndex.try_emplace(path, plan.fileCount);
            plan.filePaths.push_back(path);
            filesOfGroup[position].push_back(plan.fileCount++);
        }
    }
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), units.size());
    if (workers < 2) return plan;

    // The biggest first, each to the worker with the least so far: the workers end about together.
    std::vector<std::size_t> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return units[a].bytes > units[b].bytes; });
    std::vector<std::int64_t> load(workers, 0);
    plan.shares.assign(workers, options.shard);
    for (const std::size_t unit : order) {
        const auto worker =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        // Every unit costs something, so that empty archives are shared out too.
        load[worker] += units[unit].bytes + 1;
        auto& positions = plan.shares[worker].positions;
        positions.insert(positions.end(), units[unit].positions.begin(), units[unit].positions.end());
    }
    plan.fileIndexes.resize(workers);
    plan.ownerOf.assign(static_cast<std::size_t>(plan.fileCount), 0);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        camvex::Shard& share = plan.shares[worker];
        std::sort(share.positions.begin(), share.positions.end());
        share.reportsUnreadable = worker == 0;
        for (const std::size_t position : share.positions) {
            const auto& files = filesOfGroup[position];
            plan.fileIndexes[worker].insert(plan.fileIndexes[worker].end(), files.begin(), files.end());
            for (const int file : files)
                plan.ownerOf[static_cast<std::size_t>(file)] = static_cast<int>(worker);
        }
    }
    return plan;
}

struct Worker {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string outPending;
    std::string errPending;
    WorkerProgress progress;
    std::optional<nlohmann::json> summary;
    std::map<std::string, WorkerFileOutcome> outcomes;  // source path -> how its file ended
    bool ended = false;
    std::vector<int> fileIndexes;
    int lastPosition = -1;  // of the last per-file line it wrote, in the single run's list
    int position = -1;      // of the file it converts now
    bool stopped = false;
};

Worker StartWorker(const camvex::Shard& share, const std::string& mode) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw camvex::Exception(std::string("Could not start a worker: ") + std::strerror(errno));
    // Everything the child needs is made before the fork: after it only exec-safe calls follow.
    std::vector<std::string> arguments = camvex::ProgramArguments();
    arguments.insert(arguments.begin(), "scenetool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string variable = std::string(kWorkerVariable) + "=" + mode;
    const std::string prefix = std::string(kWorkerVariable) + "=";
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) envp.push_back(*entry);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    Worker worker;
    worker.pid = ::fork();
    if (worker.pid < 0)
        throw camvex::Exception(std::string("Could not start a worker: ") + std::strerror(errno));
    if (worker.pid == 0) {
        // A run killed outright (SIGKILL) takes its workers along: they cancel, deleting their
        // partial AVIs, instead of converting on unseen.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    worker.out = out[0];
    worker.err = err[0];
    // A worker that is gone takes no assignment; its missing summary says so.
    static_cast<void>(camvex::WriteAll(in[1], AssignmentText(share)));
    ::close(in[1]);
    return worker;
}

// The position in the single run's list of the file a worker's "[K/N] ..." line is about, and the
// line numbered as the single run numbers it; nullopt for a line without that prefix.
std::optional<std::pair<int, std::string>> Renumbered(const std::string& line,
                                                      const std::vector<int>& fileIndexes, int fileCount) {
    const auto slash = line.find('/');
    const auto close = line.find("] ");
    if (line.empty() || line[0] != '[' || slash == std::string::npos || close == std::string::npos ||
        slash > close)
        return std::nullopt;
    std::size_t index = 0;
    try {
        index = std::stoul(line.substr(1, slash - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (index < 1 || index > fileIndexes.size()) return std::nullopt;
    const int position = fileIndexes[index - 1];
    return std::pair{
        position, "[" + std::to_string(position + 1) + "/" + std::to_string(fileCount) + line.substr(close)};
}

class JobsRunner {
public:
    JobsRunner(const ConvertOptions& options, JobPlan plan, std::ostream& lines, bool terminal)
        : options_(options), plan_(std::move(plan)), lines_(lines), terminal_(terminal) {}

    JobsOutcome Run() {
        startMs_ = NowMs();
        for (std::size_t index = 0; index < plan_.shares.size(); ++index) {
            workers_.push_back(StartWorker(plan_.shares[index], terminal_ ? "progress" : "lines"));
            workers_.back().fileIndexes = plan_.fileIndexes[index];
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
            if (!worker.ended && worker.out < 0 && worker.err < 0) {
                int status = 0;
                while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
                }
                worker.ended = true;
                WriteHeldLines();
                WriteHeldLog();
            }
        }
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
            worker.progress = *record.progress;
            fileName_ = camvex::FileNamePart(record.progress->sourcePath);
            const auto found = plan_.fileIndex.find(record.progress->sourcePath);
            if (found != plan_.fileIndex.end()) worker.position = std::max(worker.position, found->second);
        } else if (record.outcome) {
            worker.outcomes[record.outcome->sourcePath] = *record.outcome;
            const auto found = plan_.fileIndex.find(record.outcome->sourcePath);
            if (found != plan_.fileIndex.end()) settled_.insert(found->second);
            WriteHeldLog();
        } else if (record.logLine) {
            // Held until the files before it are settled; a line of no file (an unreadable folder,
            // before the first file) or of a file already passed goes out at once.
            const auto found = plan_.fileIndex.find(record.logLine->sourcePath);
            if (found == plan_.fileIndex.end() || found->second < nextLog_) {
                ClearProgress();
                std::cerr << record.logLine->line << "\n" << std::flush;
            } else {
                heldLog_[found->second].push_back(record.logLine->line);
                WriteHeldLog();
            }
        } else if (record.summaryJson) {
            // A summary that does not parse counts as an empty one.
            nlohmann::json summary = ParseJsonText(*record.summaryJson);
            worker.summary = summary.is_object() ? std::move(summary) : nlohmann::json::object();
            // A worker's end moves the whole run on by its share: shown at once, not only when
            // another record happens to come after it.
            DrawProgress(true);
        } else if (auto numbered = Renumbered(line, worker.fileIndexes, plan_.fileCount)) {
            worker.lastPosition = std::max(worker.lastPosition, numbered->first);
            worker.position = std::max(worker.position, numbered->first);
            heldLines_.emplace(numbered->first, std::move(numbered->second));
            WriteHeldLines();
        } else {
            WriteLine(line);
        }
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
                    std::string line(1, '[');
                    line += std::to_string(nextLine_ + 1);
                    line += '/';
                    line += std::to_string(plan_.fileCount);
                    line += "] failed ";
                    line += plan_.filePaths[static_cast<std::size_t>(nextLine_)];
                    WriteLine(line);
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
        return found != worker.outcomes.end() && found->second.status != WorkerFileOutcome::Status::Failed &&
               found->second.status != WorkerFileOutcome::Status::Cancelled;
    }

    // The summary of a worker that ended without one, from what it said of each file as it went:
    // every file it did not see through is a failure, so the run's figures still add up.
    [[nodiscard]] nlohmann::json SummaryOfLostWorker(const Worker& worker) const {
        nlohmann::json summary = nlohmann::json::object();
        nlohmann::json failures = nlohmann::json::array();
        nlohmann::json outputs = nlohmann::json::array();
        std::int64_t converted = 0, skipped = 0, noFrames = 0, beingWritten = 0;
        for (const int position : worker.fileIndexes) {
            const std::string& path = plan_.filePaths[static_cast<std::size_t>(position)];
            const auto found = worker.outcomes.find(path);
            using Status = WorkerFileOutcome::Status;
            const Status status = found == worker.outcomes.end() ? Status::Failed : found->second.status;
            switch (status) {
                case Status::Converted:
                    ++converted;
                    if (std::find(outputs.begin(), outputs.end(), found->second.aviPath) == outputs.end())
                        outputs.push_back(found->second.aviPath);
                    break;
                case Status::Skipped:
                    ++skipped;
                    break;
                case Status::NoFrames:
                    ++noFrames;
                    break;
                case Status::BeingWritten:
                    ++beingWritten;
                    break;
                case Status::Failed:
                case Status::Cancelled:
                    failures.push_back({{"source", path}, {"message", kLostWorkerMessage}});
                    break;
            }
        }
        summary["files"] = static_cast<std::int64_t>(worker.fileIndexes.size());
        summary["converted"] = converted;
        summary["skipped"] = skipped;
        summary["no_frames"] = noFrames;
        summary["being_written"] = beingWritten;
        summary["frames_written"] = worker.progress.framesWritten;
        summary["source_bytes"] = worker.progress.bytesRead;
        summary["dest_bytes"] = worker.progress.bytesWritten;
        summary["failures"] = failures;
        summary["outputs"] = outputs;
        return summary;
    }

    [[nodiscard]] JobsOutcome Merged() const {
        JobsOutcome outcome;
        nlohmann::json merged = nlohmann::json::object();
        std::vector<std::pair<int, nlohmann::json>> failures;
        std::vector<std::pair<std::size_t, std::string>> outputs;
        bool cancelled = false;
        std::vector<nlohmann::json> lostSummaries;
        for (const Worker& worker : workers_) {
            if (!worker.summary) {
                outcome.failed = true;
                lostSummaries.push_back(SummaryOfLostWorker(worker));
                // Its failures are said on stderr as any run says its failures.
                for (const nlohmann::json& failure : ArrayOf(lostSummaries.back(), "failures"))
                    std::cerr << TextOf(failure, "source") << "\n" << TextOf(failure, "message") << "\n";
            }
            const nlohmann::json& summary = worker.summary ? *worker.summary : lostSummaries.back();
            for (const char* key : {"files", "converted", "skipped", "no_frames", "being_written",
                                    "frames_written", "source_bytes", "dest_bytes"})
                merged[key] = IntegerOf(merged, key) + IntegerOf(summary, key);
            cancelled = cancelled || FlagOf(summary, "cancelled");
            for (const nlohmann::json& failure : ArrayOf(summary, "failures")) {
                const auto found = plan_.fileIndex.find(TextOf(failure, "source"));
                failures.emplace_back(found == plan_.fileIndex.end() ? -1 : found->second, failure);
            }
            for (const nlohmann::json& output : ArrayOf(summary, "outputs")) {
                const std::string name = output.is_string() ? output.get<std::string>() : std::string();
                const auto found = plan_.aviAt.find(name);
                outputs.emplace_back(found == plan_.aviAt.end() ? SIZE_MAX : found->second, name);
            }
        }
        // A single run reports in the order of its list; unreadable folders come first.
        std::stable_sort(failures.begin(), failures.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::sort(outputs.begin(), outputs.end());
        nlohmann::json failureArray = nlohmann::json::array();
        for (const auto& failure : failures) failureArray.push_back(failure.second);
        nlohmann::json outputArray = nlohmann::json::array();
        for (const auto& output : outputs) outputArray.push_back(output.second);
        cancelled = cancelled || InterruptRequested().load();
        merged["cancelled"] = cancelled;
        merged["failures"] = failureArray;
        merged["outputs"] = outputArray;
        outcome.summary = merged;
        outcome.failed = outcome.failed || cancelled || !failureArray.empty();
        if (std::any_of(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.summary; }) &&
            !InterruptRequested().load())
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
