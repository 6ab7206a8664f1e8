// SPDX-License-Identifier: GPL-3.0-or-later
// Several workers on one tree (convert --shard K/N) and the plan that sizes them (scenetool plan).

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>

#include "ConversionFixtures.h"
#include "ProgramRun.h"

namespace camvex {
namespace {

using namespace conversiontest;

// Runs scenetool as a separate program on generated archives and reads its JSON summary to check
// sharded conversion and planning. ShardTest runs plan and then convert for each shard K/N in
// turn, and checks that every AVI of the whole plan is written by exactly one worker with its
// planned frame count. ShardCollision gives one or two workers two archives that map to one AVI
// name and expects exactly one failure and one conversion in total. The plan tests cover an AVI
// older than its archive and an archive whose index is gone. LastJsonLine takes the last line of
// standard output as that summary.
QJsonObject LastJsonLine(const std::string& out) {
    // Below two characters there is no line with content; the search starts before the final
    // character so the last line's own newline is skipped. For "a\n{}\n" it finds the newline
    // after "a" and parses "{}\n"; with no newline at all the whole output is parsed.
    if (out.size() < 2) return {};
    const auto lineEnd = out.rfind('\n', out.size() - 2);
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(out.substr(lineEnd == std::string::npos ? 0 : lineEnd + 1)))
        .object();
}

struct ShardRow {
    // Whether --one-avi-per-day is passed, and the N of --shard K/N.
    bool oneAviPerDay;
    int workers;
};

void PrintTo(const ShardRow& row, std::ostream* out) {
    *out << (row.oneAviPerDay ? "one AVI per day, " : "one AVI per file, ") << row.workers << " workers";
}

class ShardTest : public ::testing::TestWithParam<ShardRow> {
protected:
    void SetUp() override {
        // Archives of 2..4 frames, so a folder's AVI shows by its frame count whether it is whole.
        int frames = 2;
        for (const char* entry :
             {"/cam0.sce", "/2006-05-04/cam1.sce", "/2006-05-04/cam2.sce", "/2006-05-05/cam1.sce",
              "/2006-05-05/sub/x.sce", "/2006-05-06/c1.sce", "/2006-05-06/c2.sce", "/2006-05-06/c3.sce"}) {
            WriteArchive(Source().string() + entry, Frames(frames));
            // Frame counts cycle 2, 3, 4, 2, 3, 4, 2, 3 over the eight archives, so the 2006-05-04
            // folder holds 3 + 4 = 7 frames and 2006-05-06 holds 4 + 2 + 3 = 9.
            frames = frames == 4 ? 2 : frames + 1;
        }
    }
    [[nodiscard]] std::filesystem::path Source() const { return temp.Path() / "rec"; }
    [[nodiscard]] std::filesystem::path Dest() const { return temp.Path() / "avi"; }

    // Runs scenetool COMMAND SOURCE DEST with the row's mode and the options; its JSON summary.
    QJsonObject Run(const std::string& command, std::vector<std::string> options) const {
        // The command and both folders go in front of the caller's options, then --json; the
        // per-day flag is appended after all of them.
        options.insert(options.begin(), {command, Source().string(), Dest().string(), "--json"});
        if (GetParam().oneAviPerDay) options.push_back("--one-avi-per-day");
        const test_support::ProgramOutcome outcome = test_support::RunProgram(options, temp.Path());
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return LastJsonLine(outcome.out);
    }

    // AVI -> recorded frames, as the plan lists them.
    std::map<std::string, int> Planned(const std::vector<std::string>& options) const {
        std::map<std::string, int> planned;
        // The plan lists each group to convert under "convert", with its AVI path and its recorded
        // frames.
        for (const QJsonValue group : Run("plan", options)["convert"].toArray())
            planned[group["avi"].toString().toStdString()] = group["frames"].toInt();
        return planned;
    }

    TempFolder temp;
};

TEST_P(ShardTest, WorkersConvertEveryAviOnceWholeAndAsPlanned) {
    const int workers = GetParam().workers;
    const std::map<std::string, int> wholePlan = Planned({});
    // Eight archives give eight AVIs one per file; per day they group by folder: the root,
    // 2006-05-04, 2006-05-05, its sub folder and 2006-05-06, five in all.
    ASSERT_EQ(wholePlan.size(), GetParam().oneAviPerDay ? 5u : 8u);

    std::map<std::string, int> writers;  // AVI -> how many workers wrote it
    for (int worker = 0; worker < workers; ++worker) {
        const std::string shard = std::to_string(worker) + "/" + std::to_string(workers);
        // The shard's plan is taken before it converts; afterwards its AVIs would count as done
        // and be left out.
        const std::map<std::string, int> shardPlan = Planned({"--shard", shard});
        const QJsonObject summary = Run("convert", {"--shard", shard, "--no-realtime"});
        std::set<std::string> written;
        for (const QJsonValue output : summary["outputs"].toArray()) {
            written.insert(output.toString().toStdString());
            ++writers[output.toString().toStdString()];
        }
        std::set<std::string> planned;
        for (const auto& [avi, frames] : shardPlan) planned.insert(avi);
        // Each worker must write exactly the AVIs its own plan named, no more and no fewer.
        EXPECT_EQ(written, planned) << "worker " << shard;
    }
    for (const auto& [avi, frames] : wholePlan) {
        EXPECT_EQ(writers[avi], 1) << avi;
        // A folder split between workers would lose the frames of the part written second.
        EXPECT_EQ(ProbeAvi(avi).frames, frames) << avi;
    }
    // With each planned AVI written once, an equal count means no worker wrote an AVI outside the
    // whole plan.
    EXPECT_EQ(writers.size(), wholePlan.size());
    // Everything is converted: the plan is empty, and a worker that runs again finds nothing to do.
    EXPECT_TRUE(Planned({}).empty());
    if (!GetParam().oneAviPerDay) {
        EXPECT_EQ(Run("convert", {"--shard", "0/" + std::to_string(workers)})["outputs"].toArray().size(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ShardTest,
                         ::testing::Values(ShardRow{false, 3}, ShardRow{false, 9}, ShardRow{true, 2},
                                           ShardRow{true, 5}),
                         [](const ::testing::TestParamInfo<ShardRow>& row) {
                             // Gives names such as PerFile3Workers and PerDay5Workers.
                             return std::string(row.param.oneAviPerDay ? "PerDay" : "PerFile") +
                                    std::to_string(row.param.workers) + "Workers";
                         });

// Two archives with one AVI name fail loudly in a single run; shared out between workers, each
// worker sees one of them, and still one of the two must fail, never be skipped as done.
struct CollisionRow {
    const char* name;
    // Archive paths relative to the source folder.
    std::vector<const char*> entries;
    bool oneAviPerDay;
};

void PrintTo(const CollisionRow& row, std::ostream* out) { *out << row.name; }

class ShardCollision : public ::testing::TestWithParam<CollisionRow> {};

TEST_P(ShardCollision, FailsInWhicheverWorkerMeetsIt) {
    TempFolder temp;
    const auto source = temp.Path() / "rec";
    for (const char* entry : GetParam().entries) WriteArchive(source.string() + entry, Frames(2));
    // One worker meets both archives in one run; two workers may each meet only one, and the
    // totals over all workers must be the same either way.
    for (const int workers : {1, 2}) {
        // A destination per worker count keeps the second round from seeing the first round's
        // AVIs.
        const auto dest = temp.Path() / ("avi" + std::to_string(workers));
        int failures = 0;
        int converted = 0;
        int skipped = 0;
        for (int worker = 0; worker < workers; ++worker) {
            std::vector<std::string> options{
                "convert",       source.string(),
                dest.string(),   "--json",
                "--no-realtime", "--keep-going",
                "--shard",       std::to_string(worker) + "/" + std::to_string(workers)};
            if (GetParam().oneAviPerDay) options.push_back("--one-avi-per-day");
            const test_support::ProgramOutcome outcome = test_support::RunProgram(options, temp.Path());
            const QJsonObject summary = LastJsonLine(outcome.out);
            for (const QJsonValue failure : summary["failures"].toArray()) {
                ++failures;
                EXPECT_NE(failure["message"].toString().toStdString().find("is already the AVI of"),
                          std::string::npos)
                    << failure["message"].toString().toStdString();
                // A run that reports a failure must exit with code 1.
                EXPECT_EQ(outcome.exitCode, 1);
            }
            converted += summary["converted"].toInt();
            skipped += summary["skipped"].toInt();
        }
        EXPECT_EQ(failures, 1) << workers << " workers";
        EXPECT_EQ(converted, 1) << workers << " workers";
        // The archive that collides is reported as a failure in whichever worker meets it, never
        // counted as skipped.
        EXPECT_EQ(skipped, 0) << workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShardCollision,
    ::testing::Values(CollisionRow{"ExtensionsInOtherCase", {"/cam.sce", "/cam.SCE"}, false},
                      CollisionRow{"FolderNamedLikeTheSource", {"/a.sce", "/rec/b.sce"}, true}),
    [](const ::testing::TestParamInfo<CollisionRow>& row) { return std::string(row.param.name); });

TEST(PlanTest, ListsAnAviOlderThanItsArchiveAsOutOfDateWithItsSize) {
    const TempFolder temp;
    const std::filesystem::path source = temp.Path() / "rec";
    WriteArchive(source / "d/cam1.sce", Frames(3));
    WriteArchive(source / "d/cam2.sce", Frames(2));
    const std::string dest = (temp.Path() / "avi").string();
    // A first full convert writes both AVIs, so only a later change can make one of them out of
    // date.
    ASSERT_EQ(
        test_support::RunProgram({"convert", source.string(), dest, "--no-realtime"}, temp.Path()).exitCode,
        0);
    // The recording of cam2 went on after its AVI was written.
    WriteArchive(source / "d/cam2.sce", Frames(5));
    // The modification time is set an hour ahead, so the archive is surely later than its AVI
    // however finely file times are kept.
    std::filesystem::last_write_time(source / "d/cam2.sce",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));

    const test_support::ProgramOutcome outcome =
        test_support::RunProgram({"plan", source.string(), dest, "--json"}, temp.Path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const QJsonObject plan = LastJsonLine(outcome.out);
    EXPECT_EQ(plan["files"].toInt(), 2);
    EXPECT_EQ(plan["groups"].toInt(), 2);
    // cam1 is unchanged, so one group is up to date and only cam2 is planned, with the frame count
    // and size of the rewritten archive.
    EXPECT_EQ(plan["up_to_date"].toInt(), 1);
    const QJsonArray groups = plan["convert"].toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]["position"].toInt(), 1);
    EXPECT_EQ(groups[0]["avi"].toString().toStdString(), dest + "/d/cam2.avi");
    EXPECT_TRUE(groups[0]["out_of_date"].toBool());
    EXPECT_EQ(groups[0]["frames"].toInt(), 5);
    EXPECT_EQ(groups[0]["source_bytes"].toInteger(),
              static_cast<qint64>(std::filesystem::file_size(source / "d/cam2.sce")));
    EXPECT_EQ(plan["frames"].toInt(), 5);
}

TEST(PlanTest, AnArchiveWithoutIndexIsNamedAndFailsThePlan) {
    const TempFolder temp;
    const std::filesystem::path source = temp.Path() / "rec";
    WriteArchive(source / "cam1.sce", Frames(2));
    // WriteArchive also writes an index file beside the archive; with it removed, the plan exits 1
    // and names the archive as unreadable.
    std::filesystem::remove(source / "cam1.scd");
    const test_support::ProgramOutcome outcome =
        test_support::RunProgram({"plan", source.string(), (temp.Path() / "avi").string()}, temp.Path());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.out.find("unreadable: " + (source / "cam1.sce").string()), std::string::npos)
        << outcome.out;
}

}  // namespace
}  // namespace camvex
