// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobPlan.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "base/FileSize.h"
#include "base/Paths.h"
#include "conversion/PathListing.h"
#include "conversion/RunPlan.h"

namespace scenetool {

using camvex::FileBytes;

// Lists, sorts and groups the archives exactly as a single run does, keeps only the groups of this
// run's own shard, and merges groups that share an AVI into units. It then deals the units out by
// size, and the file positions and owners follow from the deal.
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
        // Groups outside this run's shard are skipped, but positions keep the numbering of the
        // whole list, so the workers and the single run agree on them.
        if (!camvex::InShard(position, options.shard)) continue;
        std::string avi;
        try {
            avi = camvex::GroupAviPath(options.sourceDir, options.destDir, entries[groups[position].first],
                                       options.oneAviPerDay);
        } catch (const std::exception&) {
            // The run fails this group by itself; alone in its unit it holds up nobody.
        }
        // unit starts as a fresh index; an AVI seen before redirects the group to that AVI's unit,
        // and aviAt keeps the position of the first group for each AVI.
        std::size_t unit = units.size();
        if (!avi.empty()) {
            const auto [found, added] = unitOfAvi.try_emplace(avi, units.size());
            unit = found->second;
            plan.aviAt.try_emplace(avi, position);
        }
        // Only a new AVI, or no AVI when GroupAviPath threw, opens a unit.
        if (unit == units.size()) units.emplace_back();
        units[unit].positions.push_back(position);
        for (std::size_t entry = groups[position].first; entry < groups[position].end; ++entry) {
            const std::string path = sourcePrefix + entries[entry];
            units[unit].bytes += FileBytes(path);
            // If a path repeats, fileIndex keeps its first position, while filePaths and fileCount
            // still count every entry.
            plan.fileIndex.try_emplace(path, plan.fileCount);
            plan.filePaths.push_back(path);
            filesOfGroup[position].push_back(plan.fileCount++);
        }
    }
    // Example: --jobs 4 with 3 units gives 3 workers. One unit, or --jobs 1, gives fewer than 2,
    // and the plan returns without shares, which RunJobs takes as a single run.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), units.size());
    if (workers < 2) return plan;

    // The biggest first, each to the worker with the least so far: the workers end about together.
    std::vector<std::size_t> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps list order among units of equal size, so the same tree is always dealt the
    // same way.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return units[a].bytes > units[b].bytes; });
    std::vector<std::int64_t> load(workers, 0);
    // Each share starts as a copy of this run's own shard, so its K/N stays and only positions are
    // added.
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
        // Sorting makes each worker take its groups in list order. Only worker 0 reports
        // unreadable folders, so each is reported once.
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

}  // namespace scenetool
