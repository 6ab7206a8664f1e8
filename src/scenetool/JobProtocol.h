// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How `convert --jobs N` talks to its worker processes. A worker is `scenetool convert` with the
// same arguments, started with kWorkerVariable set; it reads its share of the groups from stdin and
// writes its progress, outcome and failure-log records and, last, its summary record to stdout. It
// writes no text for people: the run that started it numbers and writes every line from the records.
//
// Records are text lines rather than JSON because file names need not be UTF-8, which JSON strings
// must be: a name travels as its length and its bytes, so only a line end within it is lost.

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/RunGroups.h"
#include "conversion/RunObserver.h"

namespace scenetool {

// "lines": the run writes per-file lines; "progress": it shows a progress line (a terminal), for
// which the worker's progress records count its finished files.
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
// How one file of a worker ended, sent as soon as it is settled: the run writes the file's line from
// it, and should the worker die before its summary, the run still knows what became of the files it
// had finished. The file's index and the file count are the worker's own and do not travel.
[[nodiscard]] std::string OutcomeRecord(const camvex::FileOutcome& outcome);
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
    std::optional<camvex::FileOutcome> outcome;
    std::optional<WorkerLogLine> logLine;
    std::optional<std::string> summaryJson;
};
[[nodiscard]] WorkerRecord ParseRecord(const std::string& line);

// The share of a worker: the positions of its groups and whether it reports unreadable folders.
[[nodiscard]] std::string AssignmentText(const camvex::Shard& share);
// Reads the assignment into `shard` (its K/N stays); fails with camvex::Exception on garbage.
void ReadAssignment(const std::string& text, camvex::Shard& shard);

}  // namespace scenetool
