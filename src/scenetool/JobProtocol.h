// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How `convert --jobs N` talks to its worker processes. A worker is `scenetool convert` with the
// same arguments, started with kWorkerVariable set; it reads its share of the groups from stdin and
// writes its per-file lines, its progress records and, last, its summary record to stdout. Its
// failure lines go to stderr as in any run.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/RunGroups.h"

namespace scenetool {

// "lines": the worker writes per-file lines; "progress": progress records instead (a terminal).
inline constexpr const char* kWorkerVariable = "CAMVEX_CONVERT_WORKER";

// Records are lines that start with this character, which no file name or message line begins with.
inline constexpr char kRecordMark = '\x1e';

struct WorkerProgress {
    double doneBytes = 0;  // of the worker's listed scene data
    std::int64_t listedBytes = 0;
    std::int64_t framesWritten = 0;
    std::int64_t bytesRead = 0;
    std::int64_t bytesWritten = 0;
    std::string sourcePath;  // the scene archive being converted
};

[[nodiscard]] std::string ProgressRecord(const WorkerProgress& progress);
[[nodiscard]] std::string SummaryRecord(const std::string& compactJson);

// A record line (without its line end) read back: one of the two is set, or neither for a line that
// is no record.
struct WorkerRecord {
    std::optional<WorkerProgress> progress;
    std::optional<std::string> summaryJson;
};
[[nodiscard]] WorkerRecord ParseRecord(const std::string& line);

// The share of a worker: the positions of its groups and whether it reports unreadable folders.
[[nodiscard]] std::string AssignmentText(const camvex::Shard& share);
// Reads the assignment into `shard` (its K/N stays); fails with camvex::Exception on garbage.
void ReadAssignment(const std::string& text, camvex::Shard& shard);

}  // namespace scenetool
