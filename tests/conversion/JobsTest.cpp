// SPDX-License-Identifier: GPL-3.0-or-later
// convert --jobs N: worker processes convert the tree's AVIs at once, and the run looks like one run
// with one job: the same AVIs byte for byte, the same summary in the same order, the same lines.

#include <gtest/gtest.h>

#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <thread>

#include "ConvertFixture.h"

namespace camvex {
namespace {

using namespace conversiontest;

struct JobsRow {
    bool oneAviPerDay;
    bool keepGoing;
};

void PrintTo(const JobsRow& row, std::ostream* out) {
    *out << (row.oneAviPerDay ? "one AVI per day" : "one AVI per file")
         << (row.keepGoing ? ", keep going" : ", first failure ends the run");
}

// AVI (relative to its destination) -> its bytes.
std::map<std::string, std::string> AvisBelow(const std::filesystem::path& dest) {
    std::map<std::string, std::string> avis;
    if (!std::filesystem::exists(dest)) return avis;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dest)) {
        if (entry.is_regular_file())
            avis[std::filesystem::relative(entry.path(), dest).string()] =
                test_support::ReadText(entry.path());
    }
    return avis;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The per-file lines ("[K/N] ..."), in their order, then the others (the failure lines, which go out
// as they happen), sorted.
std::pair<std::vector<std::string>, std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::string> perFile;
    std::vector<std::string> others;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        (line.starts_with("[") ? perFile : others).push_back(line);
    std::sort(others.begin(), others.end());
    return {perFile, others};
}

class JobsTest : public ConvertFixture, public ::testing::WithParamInterface<JobsRow> {
protected:
    void SetUp() override {
        ConvertFixture::SetUp();
        Archive("/cam0.sce", Frames(3, kGap));
        Archive("/d1/a.sce", Frames(2, kGap));
        // A frame that is no JPEG fails its file.
        Archive("/d1/b.sce",
                {PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}, PictureRecipe{kGap}});
        Archive("/d2/c.sce", Frames(4, kGap));
        Archive("/d2/sub/e.sce", Frames(2, kGap));
        Archive("/d3/f.sce", Frames(3, kGap));
        Archive("/d3/g.sce", Frames(1));
    }

    // scenetool convert into `dest` with the row's mode and the options.
    Result ConvertInto(const std::filesystem::path& dest, std::vector<std::string> options) const {
        options.insert(options.begin(),
                       {"convert", Source().string(), dest.string(), "--fps", "2", "--json"});
        if (GetParam().oneAviPerDay) options.push_back("--one-avi-per-day");
        if (GetParam().keepGoing) options.push_back("--keep-going");
        return Run(options);
    }
};

TEST_P(JobsTest, WorkersWriteTheAvisAndSummaryOfOneJob) {
    const std::filesystem::path single = temp.Path() / "single";
    const std::filesystem::path reference = temp.Path() / "reference";
    const Result one = ConvertInto(single, {"--jobs", "1"});
    const Result three = ConvertInto(Dest(), {"--jobs", "3"});
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_EQ(three.exitCode, 1) << three.err;
    EXPECT_TRUE(Partials().empty());
    const std::string bad = (Source() / "d1/b.sce").string();
    ASSERT_GE(three.json["failures"].toArray().size(), 1) << three.out;
    EXPECT_EQ(three.json["failures"][0]["source"].toString().toStdString(), bad);

    const std::map<std::string, std::string> jobsAvis = AvisBelow(Dest());
    if (GetParam().keepGoing) {
        // Everything but the failed file is converted, into the same bytes.
        EXPECT_EQ(jobsAvis, AvisBelow(single));
        const auto relative = [](const QJsonObject& json, const std::filesystem::path& dest) {
            QJsonObject summary = json;
            QJsonArray outputs;
            for (const QJsonValue output : json["outputs"].toArray())
                outputs.append(
                    QString::fromStdString(Replaced(output.toString().toStdString(), dest.string(), "DEST")));
            summary["outputs"] = outputs;
            return QJsonDocument(summary).toJson().toStdString();
        };
        EXPECT_EQ(relative(three.json, Dest()), relative(one.json, single));
        // The per-file lines are those of one run, numbered and ordered as one run has them.
        EXPECT_EQ(Lines(Replaced(three.err, Dest().string(), "DEST")),
                  Lines(Replaced(one.err, single.string(), "DEST")));
    } else {
        // The first failure ends the run: the other workers stop too. What they completed is whole.
        EXPECT_TRUE(three.json["cancelled"].toBool());
        const Result all = ConvertInto(reference, {"--jobs", "1", "--keep-going"});
        const std::map<std::string, std::string> referenceAvis = AvisBelow(reference);
        for (const auto& [avi, bytes] : jobsAvis) {
            ASSERT_TRUE(referenceAvis.count(avi)) << avi;
            EXPECT_TRUE(referenceAvis.at(avi) == bytes) << avi;
        }
        // The summary lists them in the order of one run's list.
        std::vector<std::string> order;
        for (const QJsonValue output : all.json["outputs"].toArray())
            order.push_back(std::filesystem::relative(output.toString().toStdString(), reference).string());
        std::vector<std::string> outputs;
        for (const QJsonValue output : three.json["outputs"].toArray())
            outputs.push_back(std::filesystem::relative(output.toString().toStdString(), Dest()).string());
        std::vector<std::string> keptInOrder;
        std::copy_if(order.begin(), order.end(), std::back_inserter(keptInOrder),
                     [&](const std::string& avi) { return jobsAvis.count(avi) > 0; });
        EXPECT_EQ(outputs, keptInOrder) << three.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, JobsTest,
                         ::testing::Values(JobsRow{false, true}, JobsRow{false, false}, JobsRow{true, true},
                                           JobsRow{true, false}),
                         [](const ::testing::TestParamInfo<JobsRow>& row) {
                             return std::string(row.param.oneAviPerDay ? "PerDay" : "PerFile") +
                                    (row.param.keepGoing ? "KeepGoing" : "StopAtFailure");
                         });

// The failure lines on stderr come in the order of one run's list, however the workers' files
// end: here the first failing archive fails last, after many frames.
class JobsFailureOrderTest : public ConvertFixture {};

TEST_F(JobsFailureOrderTest, FailureLinesComeInTheOrderOfOneRun) {
    std::vector<PictureRecipe> slowFailure(30, PictureRecipe{kGap});
    slowFailure.push_back(PictureRecipe{kGap, 64, 48, false, true});
    Archive("/a.sce", slowFailure);
    Archive("/b.sce", Frames(2, kGap));
    for (const char* entry : {"/c.sce", "/d.sce", "/f.sce"})
        Archive(entry, {PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}});
    Archive("/e.sce", Frames(2, kGap));
    const auto failureLines = [&](const std::string& jobs) {
        const Result result = Run({"convert", Source().string(), (temp.Path() / ("out" + jobs)).string(),
                                   "--fps", "2", "--keep-going", "--jobs", jobs});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        return result.err;
    };
    const std::string one = failureLines("1");
    EXPECT_EQ(failureLines("3"), one);
    EXPECT_LT(one.find("/a.sce"), one.find("/c.sce")) << one;
}

// The run writes the workers' lines from what they tell it of each file: every kind of line reads
// as one run writes it, down to a name with blanks, a recording converted again and an empty archive.
class JobsLinesTest : public ConvertFixture {};

TEST_F(JobsLinesTest, EveryKindOfFileLineReadsAsInOneRun) {
    Archive("/grown.sce", Frames(2, kGap));
    Archive("/kept.sce", Frames(2, kGap));
    Archive("/empty.sce", {});
    Archive("/d/with blanks.sce", Frames(3, kGap));
    const auto convert = [&](const std::filesystem::path& dest, const char* jobs) {
        const Result result =
            Run({"convert", Source().string(), dest.string(), "--fps", "2", "--json", "--jobs", jobs});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Lines(Replaced(result.err, dest.string(), "DEST")).first;
    };
    const std::filesystem::path single = temp.Path() / "single";
    convert(single, "1");
    convert(Dest(), "1");
    std::filesystem::remove(Dest() / "d" / "with blanks.avi");
    std::filesystem::remove(single / "d" / "with blanks.avi");
    Archive("/grown.sce", Frames(4, kGap));  // the recorder went on
    const auto later = std::max(std::filesystem::last_write_time(single / "grown.avi"),
                                std::filesystem::last_write_time(Dest() / "grown.avi")) +
                       std::chrono::seconds(2);
    std::filesystem::last_write_time(Source() / "grown.scd", later);

    const std::vector<std::string> one = convert(single, "1");
    EXPECT_EQ(convert(Dest(), "3"), one);
    const std::string lines =
        std::accumulate(one.begin(), one.end(), std::string(),
                        [](std::string all, const std::string& line) { return all + line + "\n"; });
    for (const char* kind : {"] converted again: the recording changed: ", "] skipped ",
                             "] no frames, no AVI: ", "with blanks.sce -> DEST/d/with blanks.avi ("})
        EXPECT_NE(lines.find(kind), std::string::npos) << kind << "\n" << lines;
}

class JobsSharedAviTest : public ConvertFixture {};

// cam.sce and cam.SCE would both go into cam.avi: one worker takes both, so the second fails as in
// one run instead of two workers overwriting each other's AVI.
TEST_F(JobsSharedAviTest, ArchivesOfOneAviStayWithOneWorker) {
    Archive("/cam.sce", Frames(2, kGap));
    Archive("/cam.SCE", Frames(3, kGap));
    Archive("/other.sce", Frames(2, kGap));
    const auto run = [&](const std::filesystem::path& dest, const std::string& jobs) {
        return Run({"convert", Source().string(), dest.string(), "--json", "--keep-going", "--jobs", jobs});
    };
    const Result one = run(temp.Path() / "single", "1");
    const Result three = run(Dest(), "3");
    EXPECT_EQ(three.exitCode, 1);
    EXPECT_EQ(AvisBelow(Dest()), AvisBelow(temp.Path() / "single"));
    ASSERT_EQ(three.json["failures"].toArray().size(), 1) << three.out;
    EXPECT_EQ(three.json["failures"][0]["source"], one.json["failures"][0]["source"]);
    EXPECT_EQ(three.json["converted"].toInt(), 2);
}

class JobsCancelTest : public ConvertFixture {
protected:
    // Two long files (an hour each: 36 000 writes at 10 fps) beside short ones, one worker each;
    // returns once both long files are being written and the short ones are done.
    test_support::Process StartAndWaitForTheLongFiles() {
        Archive("/a.sce", Frames(2, kGap));
        Archive("/long1.sce", {PictureRecipe{1.0 / 24.0}, PictureRecipe{kGap}});
        Archive("/long2.sce", {PictureRecipe{1.0 / 24.0}, PictureRecipe{kGap}});
        Archive("/z.sce", Frames(3, kGap));
        const test_support::Process process =
            test_support::Spawn(ConvertArguments({"--json", "--jobs", "4"}), temp.Path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline &&
               (Partials().size() < 2 || !std::filesystem::exists(Dest() / "a.avi") ||
                !std::filesystem::exists(Dest() / "z.avi"))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(Partials().size(), 2u);
        return process;
    }

    [[nodiscard]] std::vector<std::string> AvisLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Dest()))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        return left;
    }
};

TEST_F(JobsCancelTest, CtrlCDeletesEveryAviBeingWrittenAndKeepsTheCompletedOnes) {
    const test_support::Process process = StartAndWaitForTheLongFiles();
    kill(process.pid, SIGINT);
    EXPECT_EQ(test_support::Wait(process), 130);
    EXPECT_TRUE(Partials().empty());
    EXPECT_EQ(AvisLeft(), (std::vector<std::string>{"a.avi", "z.avi"}));
    // The last frame, captured 5.27 s after the first, starts at the first output frame after it
    // (the 54th, at 5.3 s) and is written once.
    EXPECT_EQ(ProbeAvi(Dest() / "a.avi").frames, 54);
    const Result result =
        Parse({130, test_support::ReadText(process.out), test_support::ReadText(process.err)});
    EXPECT_TRUE(result.json["cancelled"].toBool()) << result.out;
    EXPECT_EQ(result.json["outputs"].toArray().size(), 2);
}

// A run killed outright cannot tell its workers: they notice by themselves and cancel.
TEST_F(JobsCancelTest, AKilledRunTakesItsWorkersAlong) {
    const test_support::Process process = StartAndWaitForTheLongFiles();
    kill(process.pid, SIGKILL);
    EXPECT_EQ(test_support::Wait(process), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Partials().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Partials().empty());
    EXPECT_EQ(AvisLeft(), (std::vector<std::string>{"a.avi", "z.avi"}));
}

// A closed terminal sends SIGHUP to the run and to every worker: handled as Ctrl+C, so no worker
// dies leaving its partial AVI behind.
TEST_F(JobsCancelTest, AClosedTerminalCancelsAsCtrlCDoes) {
    const test_support::Process process = StartAndWaitForTheLongFiles();
    std::ifstream children("/proc/" + std::to_string(process.pid) + "/task/" + std::to_string(process.pid) +
                           "/children");
    for (pid_t child = 0; children >> child;) kill(child, SIGHUP);
    kill(process.pid, SIGHUP);
    EXPECT_EQ(test_support::Wait(process), 130);
    EXPECT_TRUE(Partials().empty());
    EXPECT_EQ(AvisLeft(), (std::vector<std::string>{"a.avi", "z.avi"}));
}

// Workers killed outright (SIGKILL) send no summary: the files they held are failures with that
// reason, named on stderr and in the summary, and the figures add up to the files of the run.
TEST_F(JobsCancelTest, FilesOfAKilledWorkerAreFailures) {
    const test_support::Process process = StartAndWaitForTheLongFiles();
    int killed = 0;
    std::ifstream children("/proc/" + std::to_string(process.pid) + "/task/" + std::to_string(process.pid) +
                           "/children");
    for (pid_t child = 0; children >> child;) {
        // The workers writing the long files hold their partial AVIs open.
        std::error_code error;
        for (const auto& fd :
             std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
            if (std::filesystem::read_symlink(fd.path(), error).string().ends_with(".partial")) {
                kill(child, SIGKILL);
                ++killed;
                break;
            }
        }
    }
    ASSERT_EQ(killed, 2);
    const Result result = Parse({test_support::Wait(process), test_support::ReadText(process.out),
                                 test_support::ReadText(process.err)});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("a worker ended without its summary"), std::string::npos) << result.err;
    EXPECT_EQ(result.json["files"].toInt(), 4) << result.out;
    EXPECT_EQ(result.json["converted"].toInt(), 2);
    std::vector<std::string> failed;
    for (const QJsonValue failure : result.json["failures"].toArray()) {
        failed.push_back(failure.toObject()["source"].toString().toStdString());
        EXPECT_EQ(failure.toObject()["message"].toString().toStdString(),
                  "Not converted: the worker converting it ended without its summary");
        EXPECT_NE(result.err.find(failed.back() + "\nNot converted: the worker"), std::string::npos)
            << result.err;
    }
    EXPECT_EQ(failed, (std::vector<std::string>{(Source() / "long1.sce").string(),
                                                (Source() / "long2.sce").string()}));
}

}  // namespace
}  // namespace camvex
