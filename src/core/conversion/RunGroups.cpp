// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/RunGroups.h"

#include "conversion/PathListing.h"

#include <algorithm>

namespace camvex {

// Each group starts at the first entry not yet grouped; per-file mode ends it after one entry,
// per-day mode extends it over the following entries with the same DirectoryPart. "/d1/a.sce",
// "/d1/b.sce", "/d2/c.sce" give [0,2) and [2,3) per day, three groups per file.
std::vector<EntryGroup> GroupEntries(const std::vector<std::string>& sortedEntries, bool oneAviPerDay) {
    std::vector<EntryGroup> groups;
    std::size_t first = 0;
    while (first < sortedEntries.size()) {
        std::size_t end = first + 1;
        if (oneAviPerDay) {
            const std::string folder = DirectoryPart(sortedEntries[first]);
            while (end < sortedEntries.size() && DirectoryPart(sortedEntries[end]) == folder) ++end;
        }
        groups.push_back({first, end});
        first = end;
    }
    return groups;
}

bool InShard(std::size_t position, const Shard& shard) {
    // binary_search needs positions sorted ascending; a position must pass both this list and the
    // modulo test.
    if (!shard.positions.empty() &&
        !std::binary_search(shard.positions.begin(), shard.positions.end(), position))
        return false;
    if (shard.count <= 1) return true;
    // Count 3, index 1 takes positions 1, 4, 7 and so on.
    return position % static_cast<std::size_t>(shard.count) == static_cast<std::size_t>(shard.index);
}

void KeepShard(std::vector<std::string>& sortedEntries, bool oneAviPerDay, const Shard& shard) {
    // The whole run keeps the list as it is.
    if (shard.count <= 1 && shard.positions.empty()) return;
    const std::vector<EntryGroup> groups = GroupEntries(sortedEntries, oneAviPerDay);
    std::vector<std::string> kept;
    // Entries are moved out group by group; sortedEntries is replaced by the kept ones afterwards.
    for (std::size_t position = 0; position < groups.size(); ++position) {
        if (!InShard(position, shard)) continue;
        for (std::size_t entry = groups[position].first; entry < groups[position].end; ++entry)
            kept.push_back(std::move(sortedEntries[entry]));
    }
    sortedEntries = std::move(kept);
}

}  // namespace camvex
