// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A worker process of `convert --jobs N`: this program again, with the same arguments, its share of
// the groups on its stdin and its records (JobProtocol.h) on its stdout.

#include <sys/types.h>

#include <string>

#include "conversion/RunGroups.h"

namespace scenetool {

struct WorkerProcess {
    pid_t pid = -1;
    int out = -1;  // its stdout and stderr, read by the run
    int err = -1;
};

// `mode` is the value of kWorkerVariable. Fails with camvex::Exception when no process can be made.
[[nodiscard]] WorkerProcess StartWorker(const camvex::Shard& share, const std::string& mode);

}  // namespace scenetool
