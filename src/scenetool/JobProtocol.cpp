// SPDX-License-Identifier: GPL-3.0-or-later
#include "JobProtocol.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "base/Errors.h"

namespace scenetool {

// Progress is the mark, "P", five numbers and the source path last, because the path may hold
// blanks; doneBytes travels as a whole number, so its fraction is lost.
std::string ProgressRecord(const WorkerProgress& progress) {
    std::ostringstream record;
    record << kRecordMark << "P " << static_cast<std::int64_t>(progress.doneBytes) << ' '
           << progress.listedBytes << ' ' << progress.framesWritten << ' ' << progress.bytesRead << ' '
           << progress.bytesWritten << ' ' << progress.sourcePath << '\n';
    return record.str();
}

// The source's length comes first: a name may hold any byte but the line end.
std::string OutcomeRecord(const WorkerFileOutcome& outcome) {
    // The path's length splits source from AVI, which follows it with no separator. Example:
    // source "a b.sce" (7 bytes) and "x.avi" give the mark, "O 2 7 a b.scex.avi".
    std::ostringstream record;
    record << kRecordMark << "O " << static_cast<int>(outcome.status) << ' ' << outcome.sourcePath.size()
           << ' ' << outcome.sourcePath << outcome.aviPath << '\n';
    return record.str();
}

// Uses the same length-then-bytes scheme as the outcome record, so the message line is everything
// after the source.
std::string LogRecord(const std::string& sourcePath, const std::string& line) {
    std::ostringstream record;
    record << kRecordMark << "L " << sourcePath.size() << ' ' << sourcePath << line << '\n';
    return record.str();
}

std::string SummaryRecord(const std::string& compactJson) {
    return std::string(1, kRecordMark) + "S " + compactJson + "\n";
}

WorkerRecord ParseRecord(const std::string& line) {
    WorkerRecord record;
    // Any line without the mark, a letter and a blank gives an empty record; ordinary output
    // passes through this way.
    if (line.size() < 3 || line[0] != kRecordMark || line[2] != ' ') return record;
    if (line[1] == 'S') {
        record.summaryJson = line.substr(3);
    } else if (line[1] == 'P') {
        std::istringstream in(line.substr(3));
        WorkerProgress progress;
        std::int64_t done = 0;
        in >> done >> progress.listedBytes >> progress.framesWritten >> progress.bytesRead >>
            progress.bytesWritten;
        // A progress line whose numbers do not all read gives no record.
        if (!in) return record;
        progress.doneBytes = static_cast<double>(done);
        in.get();  // the blank before the name, which may itself hold blanks
        std::getline(in, progress.sourcePath);
        record.progress = progress;
    } else if (line[1] == 'L') {
        std::istringstream in(line.substr(3));
        std::size_t sourceBytes = 0;
        in >> sourceBytes;
        if (!in) return record;
        in.get();
        const std::string rest(std::istreambuf_iterator<char>(in), {});
        // A rest shorter than the stated length is taken as a cut line and dropped. Example:
        // length 7 with rest "a b" gives none.
        if (rest.size() < sourceBytes) return record;
        record.logLine = WorkerLogLine{rest.substr(0, sourceBytes), rest.substr(sourceBytes)};
    } else if (line[1] == 'O') {
        std::istringstream in(line.substr(3));
        int status = -1;
        std::size_t sourceBytes = 0;
        in >> status >> sourceBytes;
        // Status numbers outside 0 to Cancelled are refused before the cast to the enum.
        if (!in || status < 0 || status > static_cast<int>(WorkerFileOutcome::Status::Cancelled))
            return record;
        in.get();
        const std::string rest(std::istreambuf_iterator<char>(in), {});
        if (rest.size() < sourceBytes) return record;
        record.outcome = WorkerFileOutcome{static_cast<WorkerFileOutcome::Status>(status),
                                           rest.substr(0, sourceBytes), rest.substr(sourceBytes)};
    }
    return record;
}

std::string AssignmentText(const camvex::Shard& share) {
    // Example: a share reporting unreadable folders with positions 2 and 5 gives "1 2 5\n".
    std::string text = share.reportsUnreadable ? "1" : "0";
    for (const std::size_t position : share.positions) text += ' ' + std::to_string(position);
    return text + "\n";
}

void ReadAssignment(const std::string& text, camvex::Shard& shard) {
    std::istringstream in(text);
    int reports = -1;
    in >> reports;
    // The first number must be 0 or 1; a missing or other value means the text is no assignment.
    if (reports != 0 && reports != 1) throw camvex::Exception("A worker was given no share of the groups");
    shard.reportsUnreadable = reports == 1;
    shard.positions.clear();
    std::size_t position = 0;
    while (in >> position) shard.positions.push_back(position);
    // Reading stops at the end of the text or at a token that is not a number. Only reaching the
    // end counts as well formed, and an empty list is refused too.
    if (!in.eof() || shard.positions.empty())
        throw camvex::Exception("A worker was given no share of the groups");
    // Sorted so that the order in the text does not matter to the worker.
    std::sort(shard.positions.begin(), shard.positions.end());
}

}  // namespace scenetool
