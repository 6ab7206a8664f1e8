// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `scenetool convert --jobs N`: N worker processes convert the tree's groups (one AVI each) at once.
// Groups that would go into the same AVI stay with one worker, so each worker's run decides about
// them exactly as a single run does; the AVIs are the same as with one job. This process shows one
// progress line (or the per-file lines, numbered as in a single run), relays the failure lines,
// forwards Ctrl+C and merges the workers' summaries into one, in the order of a single run.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>

#include "ConvertOptions.h"

namespace scenetool {

struct JobsOutcome {
    nlohmann::json summary;  // as a single run's summary
    bool failed = false;     // a failure, a cancel, or a worker that ended without its summary
};

// nullopt: fewer than two workers would have anything to do, and the caller converts by itself.
// `lines` takes the per-file lines (when not on a terminal); progress and failures go to stderr.
[[nodiscard]] std::optional<JobsOutcome> RunJobs(const ConvertOptions& options, std::ostream& lines,
                                                 bool terminal);

// The summary of a run as the line `convert` prints without --json.
void PrintSummary(const nlohmann::json& summary, std::ostream& out);

}  // namespace scenetool
