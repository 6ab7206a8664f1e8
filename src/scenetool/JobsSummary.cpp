// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobsSummary.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "JsonText.h"

namespace scenetool {
namespace {

// Each file a lost worker did not see through is listed as a failure with this message, in place
// of the message the worker never sent.
constexpr const char* kLostWorkerMessage =
    "Not converted: the worker converting it ended without its summary";

}  // namespace

// Figures come from the outcomes the worker reported file by file, and the byte and frame totals
// come from its last reported progress.
nlohmann::json LostWorkerSummary(const JobPlan& plan, const std::vector<int>& fileIndexes,
                                 const std::map<std::string, camvex::FileOutcome>& outcomes,
                                 const WorkerProgress& progress) {
    nlohmann::json summary = nlohmann::json::object();
    nlohmann::json failures = nlohmann::json::array();
    nlohmann::json outputs = nlohmann::json::array();
    std::int64_t converted = 0, skipped = 0, noFrames = 0, beingWritten = 0;
    // The positions run in the single run's list order, so the failures come out in that order
    // too.
    for (const int position : fileIndexes) {
        const std::string& path = plan.filePaths[static_cast<std::size_t>(position)];
        const auto found = outcomes.find(path);
        using Status = camvex::FileOutcome::Status;
        // A file with no reported outcome counts as failed. `found` is only dereferenced for
        // statuses taken from it, so the end iterator is never read.
        const Status status = found == outcomes.end() ? Status::Failed : found->second.status;
        switch (status) {
            case Status::Converted:
                ++converted;
                // Several files of a group go into one AVI, so each destination is listed once.
                // For example, three files converted into the same AVI give converted 3 and one
                // output.
                if (std::find(outputs.begin(), outputs.end(), found->second.destinationPath) == outputs.end())
                    outputs.push_back(found->second.destinationPath);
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
                // A cancelled file is listed as a failure like a failed one, because the worker
                // left it unfinished either way.
                failures.push_back({{"source", path}, {"message", kLostWorkerMessage}});
                break;
        }
    }
    // Every position is counted once under one status, so converted, skipped, no_frames,
    // being_written and the failures add up to files.
    summary["files"] = static_cast<std::int64_t>(fileIndexes.size());
    summary["converted"] = converted;
    summary["skipped"] = skipped;
    summary["no_frames"] = noFrames;
    summary["being_written"] = beingWritten;
    summary["frames_written"] = progress.framesWritten;
    summary["source_bytes"] = progress.bytesRead;
    summary["dest_bytes"] = progress.bytesWritten;
    summary["failures"] = failures;
    summary["outputs"] = outputs;
    return summary;
}

// Only summaries actually received are passed in. Lost workers arrive here already replaced by
// LostWorkerSummary, so their files still count.
nlohmann::json MergeSummaries(const JobPlan& plan, const std::vector<nlohmann::json>& summaries,
                              bool interrupted) {
    nlohmann::json merged = nlohmann::json::object();
    std::vector<std::pair<int, nlohmann::json>> failures;
    std::vector<std::pair<std::size_t, std::string>> outputs;
    bool cancelled = false;
    for (const nlohmann::json& summary : summaries) {
        // Each figure is summed over the workers. `merged` starts empty, so on the first summary
        // the key is read from `merged` before it is set.
        for (const char* key : {"files", "converted", "skipped", "no_frames", "being_written",
                                "frames_written", "source_bytes", "dest_bytes"})
            merged[key] = IntegerOf(merged, key) + IntegerOf(summary, key);
        cancelled = cancelled || FlagOf(summary, "cancelled");
        for (const nlohmann::json& failure : ArrayOf(summary, "failures")) {
            // A failure is keyed by its source's position in the single run's list. A source not
            // in that list gets -1, so it sorts before every listed file.
            const auto found = plan.fileIndex.find(TextOf(failure, "source"));
            failures.emplace_back(found == plan.fileIndex.end() ? -1 : found->second, failure);
        }
        for (const nlohmann::json& output : ArrayOf(summary, "outputs")) {
            const std::string name = output.is_string() ? output.get<std::string>() : std::string();
            // An AVI is keyed by its position in the plan. An unknown name gets SIZE_MAX and sorts
            // last, and ties are ordered by name.
            const auto found = plan.aviAt.find(name);
            outputs.emplace_back(found == plan.aviAt.end() ? SIZE_MAX : found->second, name);
        }
    }
    // A single run reports in the order of its list; unreadable folders come first.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A stable sort would not be needed here, because names decide ties. Failures, by contrast,
    // keep each worker's order among equal positions.
    std::sort(outputs.begin(), outputs.end());
    nlohmann::json failureArray = nlohmann::json::array();
    for (const auto& failure : failures) failureArray.push_back(failure.second);
    nlohmann::json outputArray = nlohmann::json::array();
    for (const auto& output : outputs) outputArray.push_back(output.second);
    // The merged run is cancelled when any worker reported a cancel, or when this process was
    // interrupted even though every worker finished.
    merged["cancelled"] = cancelled || interrupted;
    merged["failures"] = failureArray;
    merged["outputs"] = outputArray;
    return merged;
}

}  // namespace scenetool
