// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool make: writes a scene archive the way a recorder does, from JPEG files and capture
// times (a start and a frame rate, or one time per line of a file).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/UniqueFd.h"
#include "jpeg/TJPEGImage.h"
#include "scene/SceneArchiveWriter.h"
#include "scene/TSceneArchive.h"

namespace {

using camvex::CalendarTime;

// A capture moment: the calendar start plus milliseconds after it (a recorder's clock counts
// milliseconds), or a calendar time of its own.
struct Moment {
    // An encoded calendar time; DaysOfMilliseconds values are added straight to it, so one unit is
    // one day. For --fps frames and plain-seconds lines it is the start's value plus the offset,
    // and for a calendar line it is that line's own time.
    double dateTime = 0;
    // Milliseconds after the start. It can be negative when a calendar line lies before --start.
    // Only neighbouring values are compared, to keep the times from going backwards, and their
    // differences give each frame's interval.
    std::int64_t msAfterStart = 0;
};

// For example, 200 ms is 0.2 seconds divided by kSecondsPerDay, a small fraction of a day.
double DaysOfMilliseconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0 / camvex::kSecondsPerDay;
}

// A plain millisecond count from DaysFromCivil's day zero. It is only used in differences, so that
// day zero cancels out. 60LL keeps the sum in 64 bits. For example, 12:00:00.250 adds (720 * 60) *
// 1000 + 250 = 43,200,250 to the days' milliseconds.
std::int64_t MillisecondsOf(const CalendarTime& time) {
    return camvex::DaysFromCivil(time.year, time.month, time.day) * camvex::kMillisecondsPerDay +
           ((time.hour * 60LL + time.minute) * 60 + time.second) * 1000 + time.millisecond;
}

CalendarTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // to_time_t drops the part below a second, so the milliseconds come from the same instant's
    // count since the epoch, modulo 1000.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::tm counts years from 1900 and months from 0. A leap second that localtime_r reports as
    // 60 is held at 59.
    return {local.tm_year + 1900, local.tm_mon + 1,           local.tm_mday,       local.tm_hour,
            local.tm_min,         std::min(local.tm_sec, 59), static_cast<int>(ms)};
}

CalendarTime ParseTimeArgument(const std::string& text) {
    const auto time = camvex::ParseCalendarTime(text);
    // A --start that does not parse is a usage error, raised before any file is touched.
    if (!time) throw scenetool::UsageError{"bad time \"" + text + "\" (expected YYYY-MM-DD HH:MM:SS[.fff])"};
    return *time;
}

// One line per frame: a calendar time, or seconds after the start as a plain number.
std::vector<Moment> ReadTimes(const std::filesystem::path& fileName, const CalendarTime& start) {
    // Lines are compared against the same start that the frames are written with, both as an
    // encoded time and in milliseconds.
    scenetool::RequireExistingFile(fileName);
    std::ifstream file(fileName);
    const double startDateTime = camvex::EncodeDateTime(start);
    const std::int64_t startMs = MillisecondsOf(start);
    std::vector<Moment> moments;
    std::string line;
    while (std::getline(file, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // A calendar time is tried first; any other line must be a plain number of seconds.
        if (const auto time = camvex::ParseCalendarTime(line)) {
            moments.push_back({camvex::EncodeDateTime(*time), MillisecondsOf(*time) - startMs});
        } else {
            const double seconds = scenetool::ParseNumber<double>(line, "time in " + fileName.string());
            // The negated test also rejects NaN. The upper bound keeps seconds * 1000 well inside
            // what llround can return.
            if (!(seconds >= 0 && seconds < 1e9))
                throw scenetool::UsageError{"bad time in " + fileName.string() + ": " + line};
            // For example, 0.2 becomes 200 ms, and 1.0005 becomes llround(1000.5) = 1001.
            const std::int64_t ms = std::llround(seconds * 1000.0);
            moments.push_back({startDateTime + DaysOfMilliseconds(ms), ms});
        }
        // Both kinds of line are compared in milliseconds after the start. Equal times pass; only
        // a decrease is refused.
        if (moments.size() > 1 && moments.back().msAfterStart < moments[moments.size() - 2].msAfterStart) {
            throw scenetool::UsageError{"times in " + fileName.string() + " go backwards at \"" + line +
                                        "\""};
        }
    }
    return moments;
}

// The two files of an archive written under temporary names beside their final ones, renamed into
// place only once both are complete and on the disk: a failure (a JPEG that is not one, a full
// disk) leaves an existing archive of that name as it was, and no temporary file behind.
class TemporaryArchive {
public:
    // The temporary data file sits in the same folder as OUT, because rename only moves a file
    // within one filesystem. Its index name comes from the same rule that TSceneArchive uses for
    // any archive.
    explicit TemporaryArchive(const std::filesystem::path& output)
        : output_(output),
          data_(output.parent_path() / TemporaryName(output)),
          index_(camvex::TSceneArchive::IndexFileNameFor(data_)) {}
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;
    // Removal errors are swallowed. A temporary file that was never created must not turn cleanup
    // into a throw from a destructor.
    ~TemporaryArchive() {
        if (committed_) return;
        std::error_code ignored;
        std::filesystem::remove(data_, ignored);
        std::filesystem::remove(index_, ignored);
    }

    [[nodiscard]] const std::filesystem::path& DataName() const { return data_; }

    // Both files reach the disk before either rename. Otherwise a crash right after a rename could
    // leave the final names pointing at incomplete data.
    void Commit() {
        for (const std::filesystem::path& file : {data_, index_}) Sync(file, O_RDONLY);
        // The index goes last: a reader finds the frames through it.
        Rename(data_, output_);
        Rename(index_, camvex::TSceneArchive::IndexFileNameFor(output_));
        // Marked committed before the folder sync. If that sync throws, the destructor does not
        // try to remove temporary names that no longer exist.
        committed_ = true;
        // Renames only last once the folder itself is synced. A bare file name has an empty
        // parent, so the current folder is synced instead.
        Sync(output_.parent_path().empty() ? std::filesystem::path(".") : output_.parent_path(),
             O_RDONLY | O_DIRECTORY);
    }

private:
    // For example, cam1.sce made by process 4242 gets ".cam1.sce.4242.making.sce". The leading dot
    // hides it, the process id keeps two concurrent runs apart, and the .sce ending gives it an
    // index name by the usual rule.
    static std::string TemporaryName(const std::filesystem::path& output) {
        std::string name(1, '.');
        name += output.filename().string();
        name += '.';
        name += std::to_string(::getpid());
        name += ".making.sce";
        return name;
    }
    // fsync works on a read-only descriptor. A folder needs O_DIRECTORY to be opened at all. A
    // failed open and a failed fsync both report errno.
    static void Sync(const std::filesystem::path& file, int flags) {
        const camvex::UniqueFd descriptor(::open(file.c_str(), flags | O_CLOEXEC));
        if (!descriptor.Valid() || ::fsync(descriptor.Get()) != 0)
            throw camvex::EWriteError("Cannot write " + file.string() +
                                      " to the disk: " + std::strerror(errno));
    }
    // rename replaces an existing target in one step. This is how --force overwrites an old
    // archive without a moment where it is missing.
    static void Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw camvex::EWriteError("Cannot rename the file to " + to.string() + ": " +
                                      std::strerror(errno));
    }

    std::filesystem::path output_;
    std::filesystem::path data_;
    std::filesystem::path index_;
    bool committed_ = false;
};

const scenetool::CommandRegistration kMake{
    "make",
    {.summary = "Writes a scene archive (data and index file) from JPEG files and capture times, as a "
                "recorder does.",
     .synopses = {"OUT.sce [--start TIME] [--fps N | --times FILE] [--force] JPEG..."},
     .options = {{"start", "TIME",
                  "capture time of the first frame, \"YYYY-MM-DD HH:MM:SS[.fff]\" (default: now)"},
                 {"fps", "N",
                  "frames per second, above 0 and at most 1000, for evenly spaced frames (default 5)"},
                 {"times", "FILE",
                  "one capture time per line instead of --fps: a date and time, or seconds "
                  "after the start; lines starting with # are skipped"},
                 {"force", "", "replace an existing archive of that name (default: refused)"}},
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             // The first positional is OUT.sce; every later one is a JPEG file.
             if (parsed.positional.size() < 2)
                 throw scenetool::UsageError{"expects OUT.sce and at least one JPEG"};
             if (parsed.Option("--fps") && parsed.Option("--times")) {
                 throw scenetool::UsageError{"--fps and --times exclude each other"};
             }
             const std::filesystem::path output = parsed.positional[0];
             if (!camvex::TSceneArchive::HasSceneExtension(output))
                 throw scenetool::UsageError{"OUT.sce must end in .sce: " + output.string()};
             // The index file is checked too, because the commit replaces both. symlink_status
             // counts a dangling link as existing. Any error other than "not found" leaves a type
             // other than not_found, so the archive is refused then as well.
             for (const std::filesystem::path& file :
                  {output, camvex::TSceneArchive::IndexFileNameFor(output)}) {
                 std::error_code error;
                 if (!parsed.Has("--force") && std::filesystem::symlink_status(file, error).type() !=
                                                   std::filesystem::file_type::not_found) {
                     throw scenetool::UsageError{file.string() + " exists (--force replaces it)", false};
                 }
             }
             const std::vector<std::string> jpegFiles(parsed.positional.begin() + 1, parsed.positional.end());
             // Every JPEG must exist before anything is written.
             for (const auto& jpegFile : jpegFiles) scenetool::RequireExistingFile(jpegFile);
             const CalendarTime start =
                 parsed.Option("--start") ? ParseTimeArgument(*parsed.Option("--start")) : Now();

             std::vector<Moment> moments;
             if (const auto timesFile = parsed.Option("--times")) {
                 moments = ReadTimes(*timesFile, start);
                 // Each JPEG needs exactly one line of the times file.
                 if (moments.size() != jpegFiles.size()) {
                     throw scenetool::UsageError{std::to_string(moments.size()) + " times for " +
                                                 std::to_string(jpegFiles.size()) + " JPEG files"};
                 }
             } else {
                 const double fps = parsed.Option("--fps")
                                        ? scenetool::ParseNumber<double>(*parsed.Option("--fps"), "--fps")
                                        : 5.0;
                 // The negated test also rejects a NaN rate.
                 if (!(fps > 0 && fps <= 1000))
                     throw scenetool::UsageError{"--fps must be above 0 and at most 1000"};
                 const double startDateTime = camvex::EncodeDateTime(start);
                 for (std::size_t k = 0; k < jpegFiles.size(); ++k) {
                     // Each offset is rounded from the start rather than summed from the previous
                     // frame, so no error builds up. For example, at 3 fps the offsets are 0, 333
                     // and 667 ms.
                     const std::int64_t ms = std::llround(static_cast<double>(k) * 1000.0 / fps);
                     moments.push_back({startDateTime + DaysOfMilliseconds(ms), ms});
                 }
             }

             // Declared before the writer, so on an exception the writer is destroyed first and
             // its file is closed before the destructor removes it.
             TemporaryArchive temporary(output);
             camvex::SceneArchiveWriter writer(temporary.DataName());
             camvex::TJPEGImage image;
             for (std::size_t k = 0; k < jpegFiles.size(); ++k) {
                 image.LoadFromFile(jpegFiles[k]);  // refuses what is not a JPEG stream
                 // The interval is the millisecond gap to the previous frame, in days; the first
                 // frame has none.
                 const double intervalDays =
                     k == 0 ? 0.0 : DaysOfMilliseconds(moments[k].msAfterStart - moments[k - 1].msAfterStart);
                 writer.AppendFrame(image.JpegBytes(), moments[k].dateTime, intervalDays);
             }
             // The writer is closed before the commit, so both files are complete when they are
             // synced and renamed.
             writer.Close();
             temporary.Commit();
             // front() and back() exist: there is at least one JPEG, and the times file must match
             // that count.
             std::cout << output.string() << ": " << writer.FrameCount() << " frames, "
                       << camvex::FormatDateTime(moments.front().dateTime) << " to "
                       << camvex::FormatDateTime(moments.back().dateTime) << "\n";
             return scenetool::kExitOk;
         },
     .notes = "The index file is written beside OUT.sce, with the same name and the last letter d.",
     .examples = {"make cam1.sce --start \"2024-05-04 12:00:00\" --fps 5 frame*.jpg",
                  "make cam1.sce --times times.txt a.jpg b.jpg c.jpg"}}};

}  // namespace
