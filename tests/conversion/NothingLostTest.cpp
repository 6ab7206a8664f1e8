// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert never loses finished video: a complete AVI survives whatever happens after its
// last frame, an older AVI survives a failed rewrite, runs sharing a destination leave each other's
// files alone, and the run says the truth about what it did (exit code included).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "ConvertFixture.h"
#include "avi/PartialAviFile.h"

namespace camvex {
namespace {

using namespace conversiontest;

test_support::ProcessStreams Streams(const std::function<void(test_support::ProcessStreams&)>& set) {
    test_support::ProcessStreams streams;
    set(streams);
    return streams;
}

class NothingLostTest : public ConvertFixture {
protected:
    [[nodiscard]] std::vector<std::string> Outputs(const Result& result) const {
        std::vector<std::string> outputs;
        for (const auto& output : result.json["outputs"].toArray())
            outputs.push_back(output.toString().toStdString());
        return outputs;
    }
    // Marks both files of an archive as changed after `than` was written.
    void Touch(const std::string& entry, const std::filesystem::path& than) const {
        const auto later = std::filesystem::last_write_time(than) + std::chrono::seconds(2);
        std::filesystem::last_write_time(Source().string() + entry, later);
        std::filesystem::last_write_time(Source().string() + entry.substr(0, entry.size() - 1) + "d", later);
    }
};

// What may follow a complete archive in the sorted list.
using NextArchive = ArchiveChange;

class AFinishedAviSurvives : public NothingLostTest, public ::testing::WithParamInterface<NextArchive> {};

TEST_P(AFinishedAviSurvives, WhateverTheNextArchiveIs) {
    for (const bool perDay : {false, true}) {
        std::filesystem::remove_all(Dest());
        std::filesystem::remove_all(Source());
        Archive("/d1/a.sce", Frames(2, kGap));
        std::filesystem::create_directories(Source() / "d2");
        GetParam().apply(Source() / "d2" / "b.sce");
        std::vector<std::string> options = {"--no-realtime", "--json"};
        if (perDay) options.push_back("--one-avi-per-day");
        const Result result = Convert(options);
        const auto finished = perDay ? Dest() / "d1.avi" : Dest() / "d1" / "a.avi";
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(ProbeAvi(finished).frames, 2) << perDay;
        EXPECT_EQ(Outputs(result), std::vector<std::string>{finished.string()}) << perDay;
        EXPECT_EQ(result.json["converted"].toInt(), 1);
        ASSERT_EQ(result.json["failures"].toArray().size(), 1);
        EXPECT_EQ(result.json["failures"][0]["source"].toString().toStdString(),
                  (Source() / "d2/b.sce").string());
        EXPECT_TRUE(Partials().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    NextArchives, AFinishedAviSurvives,
    ::testing::Values(NextArchive{"RecordingJustStartedWithoutIndex",
                                  [](const auto& file) { std::ofstream{file}; }},
                      NextArchive{"FirstFrameIsNoJpeg",
                                  [](const auto& file) {
                                      WriteArchive(file, {PictureRecipe{kGap, 64, 48, false, true}});
                                  }},
                      NextArchive{"ShortDataFile",
                                  [](const auto& file) {
                                      WriteArchive(file, Frames(2));
                                      std::filesystem::resize_file(file, 10);
                                  }}),
    [](const auto& row) { return std::string(row.param.name); });

// A rewrite that fails (here a frame damaged since the first run) leaves the older AVI as it was,
// byte for byte, in both modes.
TEST_F(NothingLostTest, AFailedRewriteKeepsTheOlderAvi) {
    for (const bool perDay : {false, true}) {
        std::filesystem::remove_all(Dest());
        Archive("/d/cam.sce", Frames(3, kGap));
        std::vector<std::string> options = {"--no-realtime"};
        if (perDay) options.push_back("--one-avi-per-day");
        ASSERT_EQ(Convert(options).exitCode, 0);
        const auto avi = perDay ? Dest() / "d.avi" : Dest() / "d" / "cam.avi";
        const std::string before = test_support::ReadText(avi);
        Archive("/d/cam.sce",
                {PictureRecipe{kGap}, PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}});
        Touch("/d/cam.sce", avi);
        if (!perDay) options.push_back("--no-skip");
        const Result rewrite = Convert(options);
        EXPECT_EQ(rewrite.exitCode, 1) << perDay;
        EXPECT_EQ(test_support::ReadText(avi), before) << perDay;
        EXPECT_TRUE(Partials().empty());
    }
}

// With --keep-going a failed file leaves no AVI under its final name, so the next run tries it again
// instead of taking a truncated AVI for done.
TEST_F(NothingLostTest, AFailedFileLeavesNoAviAndIsTriedAgain) {
    Archive("/a.sce", {PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}, PictureRecipe{kGap}});
    Archive("/c.sce", Frames(2, kGap));
    for (int run = 0; run < 2; ++run) {
        const Result result = Convert({"--no-realtime", "--keep-going", "--json"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(std::filesystem::exists(Dest() / "a.avi"));
        ASSERT_EQ(result.json["failures"].toArray().size(), 1) << run;
        EXPECT_EQ(result.json["failures"][0]["source"].toString().toStdString(),
                  (Source() / "a.sce").string());
        EXPECT_EQ(Outputs(result), run == 0 ? std::vector<std::string>{(Dest() / "c.avi").string()}
                                            : std::vector<std::string>{});
    }
}

TEST_F(NothingLostTest, AnAviBeingWrittenByAnotherRunIsLeftToIt) {
    Archive("/a.sce", Frames(2, kGap));
    Archive("/b.sce", Frames(2, kGap));
    std::filesystem::create_directories(Dest());
    std::optional<PartialAviFile> other = PartialAviFile::Create(Dest() / "a.avi");
    ASSERT_TRUE(other.has_value());
    const Result result = Convert({"--no-realtime"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("skipped " + (Source() / "a.sce").string() +
                              " (its AVI is being written by another run)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("converted 1,"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(Dest() / "a.avi"));
    EXPECT_TRUE(std::filesystem::exists(other->Name())) << "the other run's file is not touched";
    EXPECT_EQ(ProbeAvi(Dest() / "b.avi").frames, 2);

    // Once that run is gone (its file left unlocked for a while), its remains are cleared away.
    const std::filesystem::path remains = other->Name();
    other.reset();
    std::ofstream{remains} << "remains of a killed run";
    std::filesystem::last_write_time(remains,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    const Result later = Convert({"--no-realtime"});
    EXPECT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(ProbeAvi(Dest() / "a.avi").frames, 2);
    EXPECT_TRUE(Partials().empty());
}

// The remains of a killed rewrite of a complete AVI: no run writes that AVI again (it is up to
// date), yet a run that looks into its folder clears them away once they are a minute old.
TEST_F(NothingLostTest, StaleRemainsGoEvenWhereNothingIsWritten) {
    Archive("/a.sce", Frames(2, kGap));
    ASSERT_EQ(Convert({"--no-realtime"}).exitCode, 0);
    const auto prefix = Dest() / PartialAviFile::NamePrefix(Dest() / "a.avi");
    const std::filesystem::path partial = prefix.string() + "0badf00d.partial";
    const std::filesystem::path lock = prefix.string() + "lock";
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& remains : {partial, lock}) {
        std::ofstream{remains} << "left by a killed run";
        std::filesystem::last_write_time(remains, anHourAgo);
    }
    const Result later = Convert({"--no-realtime", "--json"});
    EXPECT_EQ(later.exitCode, 0) << later.err;
    EXPECT_EQ(later.json["skipped"].toInt(), 1);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// Two runs working through one tree together: every AVI is written once, whole, by one of them.
TEST_F(NothingLostTest, TwoRunsShareOneDestination) {
    constexpr int kArchives = 6;
    for (int i = 0; i < kArchives; ++i) Archive("/cam" + std::to_string(i) + ".sce", Frames(3, kGap));
    const std::vector<std::string> arguments = ConvertArguments({"--fps", "20", "--json"});
    std::filesystem::create_directories(temp.Path() / "first");
    std::filesystem::create_directories(temp.Path() / "second");
    const test_support::Process first = test_support::Spawn(arguments, temp.Path() / "first");
    const test_support::Process second = test_support::Spawn(arguments, temp.Path() / "second");
    const Result firstResult = Parse(
        {test_support::Wait(first), test_support::ReadText(first.out), test_support::ReadText(first.err)});
    const Result secondResult = Parse(
        {test_support::Wait(second), test_support::ReadText(second.out), test_support::ReadText(second.err)});
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.err;
    EXPECT_EQ(firstResult.json["converted"].toInt() + secondResult.json["converted"].toInt(), kArchives);
    // The archives are alike, and so must be their AVIs, whichever run wrote them.
    const int frames = ProbeAvi(Dest() / "cam0.avi").frames;
    EXPECT_GT(frames, 3);
    for (int i = 1; i < kArchives; ++i)
        EXPECT_EQ(ProbeAvi(Dest() / ("cam" + std::to_string(i) + ".avi")).frames, frames) << i;
    EXPECT_TRUE(Partials().empty());
}

// Runs started together on one tree of many one-frame archives: each AVI is written by exactly one
// of them, whatever moment each run reaches it, however many runs there are. Repeated, because a
// tie between two runs is a matter of timing.
class RunsStartedTogether : public NothingLostTest, public ::testing::WithParamInterface<int> {};

TEST_P(RunsStartedTogether, WriteEveryAviExactlyOnce) {
    const int runs = GetParam();
    constexpr int kArchives = 200;
    constexpr int kTrials = 3;
    Archive("/cam000.sce", Frames(1, kGap));
    for (int i = 1; i < kArchives; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/cam%03d.sc", i);
        for (const char* ending : {"e", "d"})
            std::filesystem::copy_file(Source().string() + "/cam000.sc" + ending,
                                       Source().string() + name + ending);
    }
    const std::vector<std::string> arguments =
        ConvertArguments({"--no-realtime", "--fps", "5", "--jobs", "1", "--json"});
    for (int trial = 0; trial < kTrials; ++trial) {
        std::filesystem::remove_all(Dest());
        std::vector<test_support::Process> processes;
        for (int run = 0; run < runs; ++run) {
            const auto folder = temp.Path() / ("run" + std::to_string(trial) + "-" + std::to_string(run));
            std::filesystem::create_directories(folder);
            processes.push_back(test_support::Spawn(arguments, folder));
        }
        std::map<std::string, int> writes;
        int converted = 0;
        for (const test_support::Process& process : processes) {
            const Result result = Parse({test_support::Wait(process), test_support::ReadText(process.out),
                                         test_support::ReadText(process.err)});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            converted += result.json["converted"].toInt();
            for (const std::string& output : Outputs(result)) ++writes[output];
        }
        EXPECT_EQ(converted, kArchives) << "trial " << trial;
        for (int i = 0; i < kArchives; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "cam%03d.avi", i);
            const std::string avi = (Dest() / name).string();
            EXPECT_EQ(writes[avi], 1) << avi << " in trial " << trial;
            EXPECT_TRUE(std::filesystem::exists(avi)) << avi << " in trial " << trial;
        }
        EXPECT_TRUE(Partials().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, RunsStartedTogether, ::testing::Values(2, 4));

// A full disk in the middle of a frame written many times (real-time output) is one failure of the
// file, logged once, not once per write.
TEST_F(NothingLostTest, AFullDiskIsOneFailureOfTheFile) {
    Archive("/a.sce", Frames(2, kGap));  // the first frame is written about fifty times at 10 fps
    test_support::ProcessLimits limits;
    limits.fileSizeBytes = 20000;  // past the AVI's header, within the first frame's writes
    const Result result = Parse(test_support::RunProgram(ConvertArguments({"--fps", "10", "--json"}),
                                                         temp.Path(), test_support::Scenetool(), limits));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    ASSERT_EQ(result.json["failures"].toArray().size(), 1) << result.out;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    std::istringstream lines(result.err);
    int said = 0;
    for (std::string line; std::getline(lines, line);) said += line == (Source() / "a.sce").string() ? 1 : 0;
    EXPECT_EQ(said, 1) << result.err;
    EXPECT_FALSE(std::filesystem::exists(Dest() / "a.avi"));
}

// The AVI reaches the disk before it gets its final name, and the name reaches it after.
TEST_F(NothingLostTest, TheAviIsSyncedBeforeItsRenameAndTheFolderAfter) {
    if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    Archive("/a.sce", Frames(2, kGap));
    const auto trace = temp.Path() / "trace.txt";
    std::vector<std::string> arguments = {
        "-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace.string(),
        // LeakSanitizer cannot work under ptrace; the sanitizer
        // build still checks everything else here.
        "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", test_support::Scenetool().string()};
    for (const std::string& argument : ConvertArguments({"--no-realtime"})) arguments.push_back(argument);
    const Result result = Run(arguments, "/usr/bin/strace");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> calls;
    std::istringstream lines(test_support::ReadText(trace));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(") != std::string::npos) calls.push_back(line);
    }
    const auto rename = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.find("rename") != std::string::npos && call.find(".partial\", ") != std::string::npos &&
               call.find((Dest() / "a.avi").string() + "\"") != std::string::npos;
    });
    ASSERT_NE(rename, calls.end()) << test_support::ReadText(trace);
    const auto isSync = [](const std::string& call) { return call.find("sync(") != std::string::npos; };
    EXPECT_TRUE(std::any_of(calls.begin(), rename, isSync)) << test_support::ReadText(trace);
    EXPECT_TRUE(std::any_of(rename + 1, calls.end(), isSync)) << test_support::ReadText(trace);
}

// Started with stdout and stderr closed, the run writes its lines nowhere, never into an AVI.
TEST_F(NothingLostTest, ClosedStandardStreamsNeverReachAnAvi) {
    for (int i = 0; i < 6; ++i) Archive("/cam" + std::to_string(i) + ".sce", Frames(2, kGap));
    for (const char* output : {"--json", "--no-timestamp"}) {
        std::filesystem::remove_all(Dest());
        std::filesystem::remove_all(temp.Path() / "reference");
        ASSERT_EQ(Convert({"--no-realtime", output}).exitCode, 0);
        std::filesystem::rename(Dest(), temp.Path() / "reference");
        const Result closed = Convert({"--no-realtime", output}, Streams([](auto& streams) {
                                          streams.closeStdout = true;
                                          streams.closeStderr = true;
                                      }));
        EXPECT_EQ(closed.exitCode, 0);
        for (int i = 0; i < 6; ++i) {
            const std::string name = "cam" + std::to_string(i) + ".avi";
            EXPECT_EQ(test_support::ReadText(Dest() / name),
                      test_support::ReadText(temp.Path() / "reference" / name))
                << output << " " << name;
        }
    }
}

// Completing an AVI (here its name is taken by a folder) is the failure of the archive whose AVI it
// is; the next archive is converted.
TEST_F(NothingLostTest, AFailureToCompleteAnAviBelongsToItsArchive) {
    Archive("/a.sce", Frames(2, kGap));
    Archive("/b.sce", Frames(2, kGap));
    std::filesystem::create_directories(Dest() / "a.avi" / "in the way");
    const Result result = Convert({"--no-realtime", "--keep-going", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.json["failures"].toArray().size(), 1) << result.err;
    EXPECT_EQ(result.json["failures"][0]["source"].toString().toStdString(), (Source() / "a.sce").string());
    const std::string message = result.json["failures"][0]["message"].toString().toStdString();
    EXPECT_TRUE(message.starts_with("TCompressor.EndAVI could not complete " + (Dest() / "a.avi").string()))
        << message;
    EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    EXPECT_EQ(ProbeAvi(Dest() / "b.avi").frames, 2);
    EXPECT_TRUE(Partials().empty());
}

// Output that cannot be written is a failure of the run, and a reader that went away does not kill
// the run half-way through an AVI.
struct BrokenOutput {
    const char* name;
    test_support::ProcessStreams streams;
    bool json;
};

void PrintTo(const BrokenOutput& row, std::ostream* out) { *out << row.name; }

class UnwritableOutput : public NothingLostTest, public ::testing::WithParamInterface<BrokenOutput> {};

TEST_P(UnwritableOutput, ExitsWithOneAfterACleanRun) {
    Archive("/a.sce", Frames(2, kGap));
    Archive("/b.sce", Frames(2, kGap));
    std::vector<std::string> options = {"--no-realtime"};
    if (GetParam().json) options.push_back("--json");
    const Result result = Convert(options, GetParam().streams);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("could not write the output"), std::string::npos) << result.err;
    EXPECT_EQ(ProbeAvi(Dest() / "b.avi").frames, 2);
    EXPECT_TRUE(Partials().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(BrokenOutput{"JsonToAFullDisk",
                                   Streams([](auto& streams) { streams.stdoutPath = "/dev/full"; }), true},
                      BrokenOutput{"JsonToAClosedPipe",
                                   Streams([](auto& streams) { streams.stdoutBrokenPipe = true; }), true},
                      BrokenOutput{"LinesToAClosedPipe",
                                   Streams([](auto& streams) { streams.stdoutBrokenPipe = true; }), false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace camvex
