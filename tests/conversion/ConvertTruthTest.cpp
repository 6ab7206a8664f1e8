// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert tells the truth about every archive: a recording that changed is converted
// again, a day AVI is skipped as a whole, and what cannot be converted (two sources for one AVI,
// unreadable folders, empty archives, FIFOs) is said as it is. Names of any legal length work, and
// links planted in the destination are never followed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <chrono>
#include <fstream>
#include <functional>

#include "ConvertFixture.h"

namespace camvex {
namespace {

using namespace conversiontest;

class ConvertTruthTest : public ConvertFixture {};

// A recording converted while it was still growing is converted again once it has grown.
TEST_F(ConvertTruthTest, ARecordingThatChangedIsConvertedAgain) {
    Archive("/cam.sce", Frames(20, kGap));
    ASSERT_EQ(Convert({"--no-realtime"}).exitCode, 0);
    EXPECT_EQ(ProbeAvi(Dest() / "cam.avi").frames, 20);
    Archive("/cam.sce", Frames(50, kGap));  // the recorder went on
    const auto later = std::filesystem::last_write_time(Dest() / "cam.avi") + std::chrono::seconds(2);
    std::filesystem::last_write_time(Source() / "cam.scd", later);
    const Result again = Convert({"--no-realtime"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("converted again: the recording changed: " + (Source() / "cam.sce").string()),
              std::string::npos)
        << again.out;
    EXPECT_EQ(ProbeAvi(Dest() / "cam.avi").frames, 50);
    const Result unchanged = Convert({"--no-realtime", "--json"});
    EXPECT_EQ(unchanged.json["skipped"].toInt(), 1);
    EXPECT_EQ(unchanged.json["frames_written"].toInt(), 0);
}

// In one-AVI-per-day mode the skip rule tests the day AVI; per-file AVIs of an earlier run are not it.
TEST_F(ConvertTruthTest, DayModeSkipsByItsOwnAvi) {
    Archive("/d/a.sce", Frames(2, kGap));
    Archive("/d/b.sce", Frames(2, kGap));
    ASSERT_EQ(Convert({"--no-realtime"}).exitCode, 0);  // per-file AVIs first
    const Result day = Convert({"--no-realtime", "--one-avi-per-day", "--json"});
    EXPECT_EQ(day.exitCode, 0);
    EXPECT_EQ(day.json["converted"].toInt(), 2);
    EXPECT_EQ(ProbeAvi(Dest() / "d.avi").frames, 4);
    const Result again = Convert({"--no-realtime", "--one-avi-per-day", "--json"});
    EXPECT_EQ(again.json["skipped"].toInt(), 2);
    EXPECT_EQ(again.json["frames_written"].toInt(), 0);
    // One archive of the folder changed: the whole day is converted again.
    const auto later = std::filesystem::last_write_time(Dest() / "d.avi") + std::chrono::seconds(2);
    std::filesystem::last_write_time(Source() / "d/b.sce", later);
    const Result changed = Convert({"--no-realtime", "--one-avi-per-day", "--json"});
    EXPECT_EQ(changed.json["converted"].toInt(), 2);
    EXPECT_EQ(ProbeAvi(Dest() / "d.avi").frames, 4);
}

// cam.sce and cam.SCE would both become cam.avi: the second one fails, naming both, every run.
TEST_F(ConvertTruthTest, TwoArchivesForOneAviFailTheSecond) {
    Archive("/cam.SCE", Frames(2, kGap));
    Archive("/cam.sce", Frames(3, kGap));
    for (int run = 0; run < 2; ++run) {
        const Result result = Convert({"--no-realtime", "--keep-going", "--json"});
        EXPECT_EQ(result.exitCode, 1) << run;
        ASSERT_EQ(result.json["failures"].toArray().size(), 1) << result.err;
        const std::string message = result.json["failures"][0]["message"].toString().toStdString();
        EXPECT_EQ(result.json["failures"][0]["source"].toString().toStdString(),
                  (Source() / "cam.sce").string());
        EXPECT_NE(message.find((Source() / "cam.SCE").string()), std::string::npos) << message;
        EXPECT_NE(message.find((Dest() / "cam.avi").string()), std::string::npos) << message;
        EXPECT_EQ(ProbeAvi(Dest() / "cam.avi").frames, 2);
    }
}

// Makes a chain of folders whose full path passes the system's limit, relative to open folders.
void MakeDeepTree(const std::filesystem::path& root, int levels) {
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'n');
    for (int level = 0; level < levels && folder >= 0; ++level) {
        ::mkdirat(folder, name.c_str(), 0755);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    if (folder >= 0) ::close(folder);
}

TEST_F(ConvertTruthTest, FoldersThatCannotBeReadAreFailures) {
    Archive("/a.sce", Frames(2, kGap));
    MakeDeepTree(Source(), 25);  // 5000 bytes and more
    const Result result = Convert({"--no-realtime", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Could not read the folder: File name too long"), std::string::npos)
        << result.err;
    ASSERT_GE(result.json["failures"].toArray().size(), 1);
    EXPECT_TRUE(result.json["failures"][0]["source"].toString().startsWith(
        QString::fromStdString(Source().string())));
    EXPECT_EQ(ProbeAvi(Dest() / "a.avi").frames, 2);  // the rest is converted all the same
    // rm walks a tree too deep for one path name, which the standard library cannot remove.
    test_support::RunTool("rm", {"-rf", (Source() / std::string(200, 'n')).string()});

    if (::geteuid() == 0) return;  // permissions do not stop root
    std::filesystem::create_directories(Source() / "locked");
    std::filesystem::permissions(Source() / "locked", std::filesystem::perms::none);
    const Result locked = Convert({"--no-realtime"});
    std::filesystem::permissions(Source() / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(
        locked.err.find((Source() / "locked").string() + "\nCould not read the folder: Permission denied"),
        std::string::npos)
        << locked.err;
}

TEST_F(ConvertTruthTest, AnEmptyArchiveIsReportedAsSuch) {
    Archive("/empty.sce", {});
    const Result result = Convert({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("[1/1] no frames, no AVI: " + (Source() / "empty.sce").string()),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("converted 0, skipped 0, without frames 1,"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(Dest() / "empty.avi"));
}

// Only regular files are archives: a FIFO of either name is a failure line, never a hang.
struct SpecialFile {
    const char* name;
    const char* fifo;  // which of the two files is a FIFO
};

void PrintTo(const SpecialFile& row, std::ostream* out) { *out << row.name; }

class SpecialFiles : public ConvertTruthTest, public ::testing::WithParamInterface<SpecialFile> {};

TEST_P(SpecialFiles, AreFailuresNotHangs) {
    Archive("/a.sce", Frames(2, kGap));
    Archive("/z.sce", Frames(2, kGap));
    const auto fifo = Source() / GetParam().fifo;
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Result result = Convert({"--no-realtime"});
    EXPECT_EQ(result.exitCode, 1);  // not -1: killed after two minutes
    EXPECT_NE(
        result.err.find((Source() / "z.sce").string() + "\n" + fifo.string() + " is not a regular file"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(ProbeAvi(Dest() / "a.avi").frames, 2);
}

INSTANTIATE_TEST_SUITE_P(Fifos, SpecialFiles,
                         ::testing::Values(SpecialFile{"DataFile", "z.sce"},
                                           SpecialFile{"IndexFile", "z.scd"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A link planted where the AVI used to be written is not followed: its target stays as it was.
TEST_F(ConvertTruthTest, APlantedLinkIsNeverWrittenThrough) {
    Archive("/a.sce", Frames(2, kGap));
    const auto victim = temp.Path() / "victim.txt";
    std::ofstream{victim} << "outside the destination";
    std::filesystem::create_directories(Dest());
    std::filesystem::create_symlink(victim, Dest() / "a.avi.partial");
    const Result result = Convert({"--no-realtime"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test_support::ReadText(victim), "outside the destination");
    EXPECT_EQ(ProbeAvi(Dest() / "a.avi").frames, 2);
}

// A legal name (250 bytes) converts: the AVI's partial name stays within 255 bytes.
TEST_F(ConvertTruthTest, LongNamesConvert) {
    const std::string name(246, 'x');
    Archive("/" + name + ".sce", Frames(2, kGap));
    const Result result = Convert({"--no-realtime"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ProbeAvi(Dest() / (name + ".avi")).frames, 2);
}

}  // namespace
}  // namespace camvex
