// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How `convert --jobs N` shares a tree out: the groups (one AVI each) a single run with the same
// options would take on, in the order of its list, dealt to the workers so that they end about
// together, and groups that would go into one AVI kept with one worker.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ConvertOptions.h"
#include "conversion/RunGroups.h"

namespace scenetool {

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

// Fewer than two shares: fewer than two workers would have anything to do.
[[nodiscard]] JobPlan PlanJobs(const ConvertOptions& options);

}  // namespace scenetool
