// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How `convert --jobs N` talks to its worker processes. A worker is `scenetool convert` with the
// same arguments, started with kWorkerVariable set; it reads its share of the groups from stdin and
// writes its per-file lines, its progress, outcome and failure-log records and, last, its summary
// record to stdout.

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

// How one file of a worker ended, sent as soon as it is settled: should the worker die before its
// summary, the run still knows what became of the files it had finished.
struct WorkerFileOutcome {
    enum class Status { Converted, Skipped, NoFrames, BeingWritten, Failed, Cancelled };
    Status status = Status::Failed;
    std::string sourcePath;
    std::string aviPath;  // Converted: the AVI written
};

[[nodiscard]] std::string ProgressRecord(const WorkerProgress& progress);
[[nodiscard]] std::string OutcomeRecord(const WorkerFileOutcome& outcome);
[[nodiscard]] std::string SummaryRecord(const std::string& compactJson);
// A line of the worker's failure log, with the source (archive or folder) the failure is about: the
// run writes the lines to stderr in the order of its list, as a single run does.
[[nodiscard]] std::string LogRecord(const std::string& sourcePath, const std::string& line);

struct WorkerLogLine {
    std::string sourcePath;
    std::string line;
};

// A record line (without its line end) read back: one of the four is set, or none for a line that
// is no record.
struct WorkerRecord {
    std::optional<WorkerProgress> progress;
    std::optional<WorkerFileOutcome> outcome;
    std::optional<WorkerLogLine> logLine;
    std::optional<std::string> summaryJson;
};
[[nodiscard]] WorkerRecord ParseRecord(const std::string& line);

// The share of a worker: the positions of its groups and whether it reports unreadable folders.
[[nodiscard]] std::string AssignmentText(const camvex::Shard& share);
// Reads the assignment into `shard` (its K/N stays); fails with camvex::Exception on garbage.
void ReadAssignment(const std::string& text, camvex::Shard& shard);

}  // namespace scenetool
