// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The summary of `convert --jobs N` from its workers' summaries: one summary as a single run of the
// whole tree writes it, its failures and AVIs in the order of that run's list.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "JobPlan.h"
#include "JobProtocol.h"
#include "conversion/RunObserver.h"

namespace scenetool {

// The summary of a worker that ended without one, from what it said of each of its files
// (`fileIndexes`, positions in the single run's list) as it went: every file it did not see through
// is a failure, so the run's figures still add up.
[[nodiscard]] nlohmann::json LostWorkerSummary(const JobPlan& plan, const std::vector<int>& fileIndexes,
                                               const std::map<std::string, camvex::FileOutcome>& outcomes,
                                               const WorkerProgress& progress);

// The figures added up, "cancelled" when any worker was cancelled or the run was interrupted.
[[nodiscard]] nlohmann::json MergeSummaries(const JobPlan& plan, const std::vector<nlohmann::json>& summaries,
                                            bool interrupted);

}  // namespace scenetool
