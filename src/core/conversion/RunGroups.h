// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The groups of a run (one AVI each) over the sorted scene-file list, and the share of them one
// worker takes when several workers convert one tree. A group is one file in one-AVI-per-file
// mode and the consecutive files of one folder in one-AVI-per-day mode; a group is never split,
// so no two workers ever write into the same AVI.

#include <cstddef>
#include <string>
#include <vector>

namespace camvex {

// Worker `index` of `count` (K/N): it takes the groups whose position in the sorted group list is
// index modulo count. 0/1, the default, is the whole run.
struct Shard {
    int index = 0;
    int count = 1;
    // A worker of `convert --jobs`: only these positions (sorted) of the shard's groups; empty: all.
    std::vector<std::size_t> positions;
    // Only one of a run's workers reports the folders it cannot read, so each is reported once.
    bool reportsUnreadable = true;
};

// The entries [first, end) of the sorted list that go into one AVI.
struct EntryGroup {
    std::size_t first = 0;
    std::size_t end = 0;
};

// The groups of a sorted list (SortSceneFiles keeps the files of a folder together), in order.
[[nodiscard]] std::vector<EntryGroup> GroupEntries(const std::vector<std::string>& sortedEntries,
                                                   bool oneAviPerDay);

// Whether the group at `position` of the sorted group list is the shard's.
[[nodiscard]] bool InShard(std::size_t position, const Shard& shard);

// Keeps only the entries of the shard's groups, in their order. The positions count every group
// of the tree, converted or not, so each worker takes the same share however far the others are.
void KeepShard(std::vector<std::string>& sortedEntries, bool oneAviPerDay, const Shard& shard);

}  // namespace camvex
