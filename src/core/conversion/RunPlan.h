// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run would convert, without converting anything: the groups (one AVI each) whose AVI is
// missing or older than their archives, in the run's order, with their source bytes and frame
// counts, so an operator can size a job before starting it (how many workers, how long).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/RunGroups.h"

namespace camvex {

// The AVI a group goes into, named from its first listed entry: the archive's own name with
// ".avi" (one AVI per file), or the folder's name with ".avi" in its parent (one AVI per day);
// the source folder's own archives then go into an AVI named after the source folder, inside
// the destination.
[[nodiscard]] std::string GroupAviPath(const std::string& sourceDir, const std::string& destDir,
                                       const std::string& firstEntry, bool oneAviPerDay);

// Missing, or older than one of its archives' files (a recording that changed after it was
// converted), or up to date. A completed AVI carries the modification time its archives had
// when they were read. For a run that writes manifests, an AVI whose manifest is missing or
// does not match it is older too: a run killed between the two renames is repaired by the next.
enum class AviAge { Missing, Older, UpToDate };
[[nodiscard]] AviAge AgeOfAvi(const std::string& avi, const std::vector<std::string>& sourcePaths,
                              bool manifestRequired = false);

struct PlannedGroup {
    std::size_t position = 0;  // in the sorted list of all the tree's groups (what --shard counts)
    std::string avi;
    bool outOfDate = false;  // its AVI exists but is older than its archives
    std::vector<std::string> sources;
    std::int64_t sourceBytes = 0;  // the data files
    std::int64_t frames = 0;       // recorded frames (a real-time run writes more)
    // Archives whose index could not be read, with the reason: the run will fail on them too.
    std::vector<std::string> problems;
};

struct RunPlan {
    int files = 0;             // listed scene files of the whole tree
    std::size_t groups = 0;    // groups of the whole tree
    std::size_t upToDate = 0;  // of the shard's groups, those a run skips
    std::vector<PlannedGroup> toConvert;
    std::int64_t sourceBytes = 0;
    std::int64_t frames = 0;
};

// skipExisting false: every group of the shard is planned, as `convert --no-skip` converts them.
// `manifestRequired`: the run writes manifests, so an AVI without its matching manifest is converted.
[[nodiscard]] RunPlan PlanRun(const std::string& sourceDir, const std::string& destDir, bool oneAviPerDay,
                              bool skipExisting, const Shard& shard, bool manifestRequired = false);

}  // namespace camvex
