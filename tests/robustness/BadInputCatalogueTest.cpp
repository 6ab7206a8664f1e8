// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of damaged input from docs/bad-input.md, run through scenetool as a user would: no crash,
// no hang, no allocation beyond what the input justifies, the failure named with its source file, the
// source tree untouched and no unfinished AVI left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "scene/SceneIndexRecord.h"

namespace camvex {
namespace {

using test_support::MakeJpeg;
using test_support::TempDir;

// Capture times and intervals are counted in days, so one second is this fraction of a day; kStart
// + 3 * kSecond is three seconds after the start.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kStart = 38061.5;  // 2004-03-15 12:00:00

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ in an AddressSanitizer build, clang reports the same through
// __has_feature, and a compiler with neither counts as no sanitizer.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using test_support::ProcessLimits;
using test_support::ProgramOutcome;
using test_support::ReadText;

// Runs the scenetool program with these arguments in folder, under the given process limits or the
// default ones.
ProgramOutcome RunScenetool(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                            const ProcessLimits& limits = {}) {
    return test_support::RunProgram(arguments, folder, test_support::Scenetool(), limits);
}

// Every file below a folder with its bytes, to show that a run changed nothing there.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Only real files are recorded: symlinks are skipped, and the iterator does not descend
        // into linked folders by default, so the loop row's folder link cannot make the walk
        // endless.
        if (entry.is_regular_file() && !entry.is_symlink())
            files[entry.path().string()] = ReadText(entry.path());
    }
    return files;
}

std::vector<std::string> LeftoverPartials(const std::filesystem::path& folder) {
    std::vector<std::string> partials;
    // A destination that was never created holds no partial files, and iterating a missing folder
    // would throw.
    if (!std::filesystem::exists(folder)) return partials;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Any name ending in .partial counts, at any depth.
        if (entry.path().string().ends_with(".partial")) partials.push_back(entry.path().string());
    }
    return partials;
}

struct Frame {
    std::vector<std::uint8_t> jpeg;
    // 0.2 s per frame, five frames a second, unless a row sets its own interval.
    double intervalDays = 0.2 * kSecond;  // time since the previous frame
};

// Writes an archive the way a recorder does, then lets the row damage its records.
void WriteScene(
    const std::filesystem::path& dataFile, const std::vector<Frame>& frames,
    const std::function<void(std::vector<SceneIndexRecord>&, std::vector<std::uint8_t>&)>& damage = {}) {
    std::vector<test_support::FrameRecipe> recorded;
    double time = kStart;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // The first frame has no previous frame, so its interval is 0 whatever the Frame holds;
        // three default frames get kStart, kStart + 0.2 s and kStart + 0.4 s. A NaN or infinite
        // interval enters the running sum, so every later capture time carries it too.
        const double interval = k == 0 ? 0.0 : frames[k].intervalDays;
        time += interval;
        recorded.push_back({frames[k].jpeg, time, interval});
    }
    test_support::ArchiveBytes archive = test_support::LayOutArchive(recorded);
    // The damage edits the laid-out records and data in memory, after the layout has computed
    // consistent offsets and before anything is written, so a row changes only what it names.
    if (damage) damage(archive.records, archive.data);
    test_support::WriteRawArchive(dataFile, archive);
}

std::vector<Frame> GoodFrames(int count) {
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k) frames.push_back({MakeJpeg(64, 48, {}, k)});
    return frames;
}

// A JPEG cut off half-way through its picture data, as a recorder that lost power leaves it.
std::vector<std::uint8_t> TruncatedInPictureData() {
    std::vector<std::uint8_t> bytes = MakeJpeg(64, 48);
    std::size_t startOfScan = 0;
    // The scan data starts at the first 0xFF 0xDA marker; the headers before it are kept whole.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            startOfScan = i;
            break;
        }
    }
    // Half of what follows the marker is cut: a 1000-byte JPEG with its marker at 600 becomes 600
    // + 400 / 2 = 800 bytes. Without a marker startOfScan stays 0 and the whole JPEG is halved.
    bytes.resize(startOfScan + (bytes.size() - startOfScan) / 2);
    return bytes;
}

struct Row {
    std::string name;
    std::function<void(const std::filesystem::path& source)> makeSource;  // writes source/day/bad.sce etc.
    // The expected exit status: 0 for a row the converter must get through, 1 for a named failure.
    int exitCode;
    std::string message;  // part of the failure message on stderr; empty when the run succeeds
    // Left at the default unless the row needs a memory cap, as the huge-size rows do.
    ProcessLimits limits = {};
    std::vector<std::string> extraOptions = {};
    bool realtime = false;  // with the gaps filled (the default); the rows run --no-realtime otherwise
};

// Lets gtest show a row by its name instead of dumping its bytes when a check fails.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class BadInputCatalogue : public ::testing::TestWithParam<Row> {};

// Each row builds its source tree, the tree is snapshotted, and scenetool converts it to MJPEG
// AVIs; then the exit code, the message, the untouched source and the absence of partial files are
// checked.
TEST_P(BadInputCatalogue, NamesTheFailureAndKeepsEverythingElse) {
    const Row& row = GetParam();
    TempDir temp;
    const auto source = temp.Path() / "rec";
    const auto dest = temp.Path() / "avi";
    std::filesystem::create_directories(source);
    row.makeSource(source);
    const auto before = Snapshot(source);

    std::vector<std::string> arguments = {"convert", source.string(), dest.string(), "--codec", "mjpeg"};
    // Rows whose realtime is false, the default, add --no-realtime, so only the interval rows run
    // with the gaps filled.
    if (!row.realtime) arguments.push_back("--no-realtime");
    arguments.insert(arguments.end(), row.extraOptions.begin(), row.extraOptions.end());
    const ProgramOutcome outcome = RunScenetool(arguments, temp.Path(), row.limits);

    EXPECT_EQ(outcome.exitCode, row.exitCode) << outcome.err;
    // An empty message marks a row that must succeed; only the failing rows must name bad.sce and
    // lose its AVI.
    if (!row.message.empty()) {
        EXPECT_NE(outcome.err.find((source / "day" / "bad.sce").string()), std::string::npos)
            << "the failure names its source file:\n"
            << outcome.err;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(dest / "day" / "bad.avi")) << "the failed file's AVI is deleted";
    }
    EXPECT_EQ(Snapshot(source), before) << "the converter never writes to the source tree";
    // Checked below the whole temporary folder, so the source tree and the destination both count.
    EXPECT_TRUE(LeftoverPartials(temp.Path()).empty());
}

// Every row puts its damaged scene at this path in a day folder, and it is the path a failure
// message must name.
std::filesystem::path Bad(const std::filesystem::path& source) { return source / "day" / "bad.sce"; }

void SetRecord(std::vector<SceneIndexRecord>& records, std::size_t k, std::int32_t offset,
               std::int32_t size) {
    records[k].DataOffset = offset;
    records[k].DataSize = size;
}

// Caps the run at 1 GiB, so a buffer made for a claimed size near 2 GiB cannot be allocated and
// the run cannot end with the expected message; under AddressSanitizer the cap is lifted because
// shadow memory counts toward it. The second limit stays unlimited here; the disk-full test below
// sets it to 256 KiB.
const ProcessLimits kOneGiBOfMemory = {kAddressSanitizer ? RLIM_INFINITY : rlim_t{1} << 30, RLIM_INFINITY};

const Row kRows[] = {
    {"NegativeDataSize",
     [](const auto& source) {
         // Record 1 keeps a valid offset but claims -5 bytes.
         WriteScene(Bad(source), GoodFrames(3), [](auto& records, auto&) { SetRecord(records, 1, 4, -5); });
     },
     1, "Stream-Read-Fehler"},
    {"HugeDataSizeAllocatesNothing",
     [](const auto& source) {
         // A size just under 2 GiB against a data file of a few KiB; under the 1 GiB cap the run
         // reaches its read-error message only if the size is checked against the file first.
         WriteScene(Bad(source), GoodFrames(3),
                    [](auto& records, auto&) { SetRecord(records, 1, 4, 0x7FFFFFF0); });
     },
     1, "Stream-Read-Fehler", kOneGiBOfMemory},
    {"HugeFirstLengthAllocatesNothing",
     [](const auto& source) {
         // Overwrites the four-byte length in front of the first frame with a huge value, the same
         // check on the path the first frame takes.
         WriteScene(Bad(source), GoodFrames(2), [](auto&, auto& data) {
             data[0] = 0xF0;
             data[1] = 0xFF;
             data[2] = 0xFF;
             data[3] = 0x7F;
         });
     },
     1, "Stream-Read-Fehler", kOneGiBOfMemory},
    {"OffsetPastTheEndOfTheDataFile",
     [](const auto& source) {
         WriteScene(Bad(source), GoodFrames(3), [](auto& records, auto& data) {
             // Record 2 points ten bytes past the end of the data file.
             SetRecord(records, 2, static_cast<std::int32_t>(data.size()) + 10, 100);
         });
     },
     1, "Stream-Read-Fehler"},
    {"DataFileShorterThanFirstLength",
     [](const auto& source) {
         // One frame, with the data file cut in half, so the length before the frame promises more
         // bytes than remain.
         WriteScene(Bad(source), GoodFrames(1), [](auto&, auto& data) { data.resize(data.size() / 2); });
     },
     1, "Stream-Read-Fehler"},
    {"FrameThatIsNotAJpeg",
     [](const auto& source) { WriteScene(Bad(source), {{std::vector<std::uint8_t>(200, 0x42)}}); }, 1,
     "JPEG error #"},
    {"EmptyFrame",
     [](const auto& source) {
         auto frames = GoodFrames(2);
         // A frame of zero bytes fails in the decoder like any other input that is no JPEG.
         frames[1].jpeg.clear();
         WriteScene(Bad(source), frames);
     },
     1, "JPEG error #"},
    {"JpegClaiming60000x60000Pixels",
     [](const auto& source) {
         // Only the frame header claims 60000 x 60000, about 10.8 GB of RGB; the run must fail in
         // the decoder under the 1 GiB cap.
         WriteScene(Bad(source), {{test_support::WithFrameSize(MakeJpeg(64, 48), 60000, 60000)}});
     },
     1, "JPEG", kOneGiBOfMemory},
    {"CmykJpegAmongColourFrames",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // One CMYK frame among colour frames must still convert, with exit 0 and no message.
         frames[1].jpeg = test_support::MakeCmykJpeg();
         WriteScene(Bad(source), frames);
     },
     0, ""},
    {"NaNInterval",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // The NaN enters the running capture time, so frames 1 and 2 both get NaN times, and the
         // realtime run fails naming the time to the next frame.
         frames[1].intervalDays = std::numeric_limits<double>::quiet_NaN();
         WriteScene(Bad(source), frames);
     },
     1,
     "the time to the next frame",
     {},
     {},
     true},
    {"IntervalFieldsThatDisagreeWithTheCaptureTimes",
     [](const auto& source) {
         WriteScene(Bad(source), GoodFrames(3), [](auto& records, auto&) {
             // Only the stored Interval fields are damaged after layout; the capture times stay
             // consistent and the realtime run succeeds.
             records[1].Interval = std::numeric_limits<double>::quiet_NaN();
             records[2].Interval = 0.0;
         });
     },
     0,
     "",
     {},
     {},
     true},
    {"NaNIntervalWithoutRealtime",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // The same archive as the NaN row, but run with --no-realtime, and the conversion
         // succeeds.
         frames[1].intervalDays = std::numeric_limits<double>::quiet_NaN();
         WriteScene(Bad(source), frames);
     },
     0, ""},
    {"InfiniteInterval",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // Only the last frame's capture time becomes infinite.
         frames[2].intervalDays = std::numeric_limits<double>::infinity();
         WriteScene(Bad(source), frames);
     },
     1,
     "the time to the next frame",
     {},
     {},
     true},
    {"AbsurdlyLargeInterval",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // 1e12 days: finite, but far beyond any recording.
         frames[1].intervalDays = 1e12;
         WriteScene(Bad(source), frames);
     },
     1,
     "the time to the next frame",
     {},
     {},
     true},
    {"MissingIndexFile",
     [](const auto& source) {
         WriteScene(Bad(source), GoodFrames(2));
         // The data file is still listed, so the run fails with the open error for the missing
         // index.
         std::filesystem::remove(source / "day" / "bad.scd");
     },
     1,
     "kann nicht ge\xC3\xB6"
     "ffnet werden"},
    {"MissingDataFileBesideItsIndex",
     [](const auto& source) {
         // The listing finds data files only: an index without its data file is no scene.
         WriteScene(Bad(source), GoodFrames(2));
         std::filesystem::rename(Bad(source), source / "day" / "orphan.bak");
     },
     0, ""},
    {"IndexWithAPartialLastRecord",
     [](const auto& source) {
         WriteScene(Bad(source), GoodFrames(3));
         // 3 * 24 - 5 = 67 bytes: two whole 24-byte records and 19 bytes of the third, and the run
         // still succeeds.
         std::filesystem::resize_file(source / "day" / "bad.scd", 3 * 24 - 5);
     },
     0, ""},
    {"TruncatedJpegStillConverts",
     [](const auto& source) {
         auto frames = GoodFrames(2);
         // The truncated frame is still decoded and the run succeeds; the BadFrame test below
         // shows it is marked as not clean.
         frames[1].jpeg = TruncatedInPictureData();
         WriteScene(Bad(source), frames);
     },
     0, ""},
    {"DecreasingCaptureTimes",
     [](const auto& source) {
         auto frames = GoodFrames(3);
         // Frame 1 is captured 5 s before frame 0, so the times run backwards, yet the realtime
         // run succeeds.
         frames[1].intervalDays = -5 * kSecond;
         WriteScene(Bad(source), frames);
     },
     0,
     "",
     {},
     {},
     true},
    {"FolderLinkThatLoops",
     [](const auto& source) {
         WriteScene(Bad(source), GoodFrames(2));
         // A link inside day that points back to the source root; the conversion must finish with
         // exit 0 instead of following the loop.
         std::filesystem::create_directory_symlink(source, source / "day" / "loop");
     },
     0, ""},
};

// The name generator makes each row's name the test's name, so row names must stay valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, BadInputCatalogue, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& param) { return param.param.name; });

// The destination rows need a destination of their own making.
TEST(BadDestination, AFolderThatCannotBeCreatedFailsTheFileAndLeavesNothing) {
    TempDir temp;
    const auto source = temp.Path() / "rec";
    WriteScene(Bad(source), GoodFrames(2));
    // A regular file stands where a folder of the destination path should be, so creating dest
    // fails with Not a directory.
    std::ofstream(temp.Path() / "not-a-folder") << "a file where the destination folder should be";
    const auto dest = temp.Path() / "not-a-folder" / "avi";
    const ProgramOutcome outcome =
        RunScenetool({"convert", source.string(), dest.string(), "--codec", "mjpeg"}, temp.Path());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(Bad(source).string()), std::string::npos) << outcome.err;
    // The folder's own cause, not the missing folder's "No such file or directory" for the AVI in it.
    EXPECT_NE(outcome.err.find("Cannot create the folder " + dest.string()), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(": Not a directory"), std::string::npos) << outcome.err;
    EXPECT_TRUE(LeftoverPartials(temp.Path()).empty());
}

TEST(BadDestination, ADiskThatFillsUpDuringTheWriteFailsCleanly) {
    TempDir temp;
    const auto source = temp.Path() / "rec";
    const auto dest = temp.Path() / "avi";
    // 40 s of recording at 10 frames per second in real time: far more than 256 KiB of AVI.
    auto frames = GoodFrames(3);
    // With frame 0 at the start, frames 1 and 2 follow 20 s and 40 s later, and the realtime run
    // fills those gaps.
    frames[1].intervalDays = 20 * kSecond;
    frames[2].intervalDays = 20 * kSecond;
    WriteScene(Bad(source), frames);
    const auto before = Snapshot(source);
    const ProgramOutcome outcome =
        RunScenetool({"convert", source.string(), dest.string(), "--codec", "mjpeg"}, temp.Path(),
                     {RLIM_INFINITY, 256 * 1024});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(Bad(source).string()), std::string::npos) << outcome.err;
    // The program's message first, then the system's reason and the file.
    EXPECT_NE(outcome.err.find("Could not add frame"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Error writing " + (dest / "day" / "bad.avi").string() + ": File too large"),
              std::string::npos)
        << outcome.err;
    // After the failure the AVI is removed and no .partial file remains.
    EXPECT_FALSE(std::filesystem::exists(dest / "day" / "bad.avi"));
    EXPECT_TRUE(LeftoverPartials(temp.Path()).empty());
    EXPECT_EQ(Snapshot(source), before);
}

// The largest frame the decoder takes (10000 x 10000, 100 megapixels, from a JPEG of a few hundred bytes)
// costs at most three full-size bitmaps of the run's own (two frames read ahead and the one being written)
// plus what the codec keeps (its own pictures, the encoded frame).
TEST(BadFrame, TheLargestFrameCostsAFewBitmapsOfMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory counts too";
    TempDir temp;
    const auto source = temp.Path() / "rec";
    const std::vector<std::uint8_t> jpeg = test_support::WithFrameSize(MakeJpeg(16, 16), 10000, 10000);
    ASSERT_LT(jpeg.size(), 1024u);  // a few hundred bytes claim 300 MB of pixels
    WriteScene(Bad(source), {{jpeg}, {jpeg}, {jpeg}});
    const test_support::Process process = test_support::Spawn(
        {"convert", source.string(), (temp.Path() / "avi").string(), "--no-realtime", "--codec", "mjpeg"},
        temp.Path());
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills usage with its resource use, including ru_maxrss, the peak
    // resident size in KiB on Linux.
    ASSERT_EQ(::wait4(process.pid, &status, 0, &usage), process.pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(process.err);
    // One 10000 x 10000 RGB bitmap: 300,000,000 / 1024 = 292968 KiB, about 286 MiB.
    constexpr long kBitmapKiB = 10000L * 10000L * 3L / 1024L;
    std::printf("peak resident memory for three 10000 x 10000 frames: %ld MiB\n", usage.ru_maxrss / 1024);
    // The bound is 6.5 bitmaps: 13 * 292968 / 2 = 1904292 KiB, about 1.8 GiB.
    EXPECT_LT(usage.ru_maxrss,
              13 * kBitmapKiB / 2);  // 2.2 GB (7.6 bitmaps) before the output buffer was left unwritten
}

// The decoder marks a truncated frame as not clean; info --decode shows it.
TEST(BadFrame, TruncatedJpegIsReportedUnclean) {
    TempDir temp;
    auto frames = GoodFrames(2);
    frames[1].jpeg = TruncatedInPictureData();
    WriteScene(Bad(temp.Path()), frames);
    const ProgramOutcome outcome =
        RunScenetool({"info", "--json", "--decode", Bad(temp.Path()).string()}, temp.Path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // Frame 1, the truncated one, must report clean false and frame 0 clean true; both must appear
    // in the JSON.
    EXPECT_NE(outcome.out.find("\"clean\": false"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\"clean\": true"), std::string::npos) << outcome.out;
}

}  // namespace
}  // namespace camvex
