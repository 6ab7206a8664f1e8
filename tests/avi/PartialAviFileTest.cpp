// SPDX-License-Identifier: GPL-3.0-or-later
// The partial file an AVI is written into: one writer per AVI, names within the file-system limit,
// links never followed, remains of dead runs cleared.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "AviTestSupport.h"
#include "avi/PartialAviFile.h"

namespace {

using camvex::PartialAviFile;

// Each test gets a fresh temporary folder, and Final builds the path of a finished AVI inside it
// (by default "cam.avi"), so tests that need a second, unrelated name pass one in.
class PartialAviFileTest : public ::testing::Test {
protected:
    [[nodiscard]] std::filesystem::path Final(const std::string& name = "cam.avi") const {
        return folder_.Path() / name;
    }
    avitest::TempDir folder_;
};

// While the first PartialAviFile holds "cam.avi", BeingWritten reports it and a second Create
// returns nullopt, but "other.avi" is unaffected; after Discard the same name can be created
// again.
TEST_F(PartialAviFileTest, AHeldFileKeepsEveryOtherWriterOff) {
    std::optional<PartialAviFile> first = PartialAviFile::Create(Final());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(PartialAviFile::BeingWritten(Final()));
    EXPECT_FALSE(PartialAviFile::Create(Final()).has_value());
    EXPECT_FALSE(PartialAviFile::BeingWritten(Final("other.avi")));
    first->Discard();
    EXPECT_FALSE(PartialAviFile::BeingWritten(Final()));
    EXPECT_TRUE(PartialAviFile::Create(Final()).has_value());
}

TEST_F(PartialAviFileTest, NamesStayWithinTheFileSystemLimit) {
    // 255 bytes of two-byte characters: the longest legal final name.
    std::string longest;
    while (longest.size() + 2 <= 251) longest += "\xC3\xA9";
    // The loop stops at 250 bytes (125 two-byte characters), so with ".avi" the name is 254 bytes,
    // against the 255-byte limit checked below.
    longest += ".avi";
    // For a short and a long final name, the partial name must begin with NamePrefix of the final
    // name, end in ".partial" and fit in 255 bytes, and Commit(nullopt) must then make the final
    // file appear.
    for (const std::string& name : {std::string("a.avi"), longest}) {
        std::optional<PartialAviFile> file = PartialAviFile::Create(Final(name));
        ASSERT_TRUE(file.has_value()) << name.size();
        const std::string partial = file->Name().filename().string();
        EXPECT_LE(partial.size(), 255u);
        EXPECT_TRUE(partial.starts_with(PartialAviFile::NamePrefix(Final(name))));
        EXPECT_TRUE(partial.ends_with(".partial"));
        file->Commit(std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(Final(name)));
    }
    // Names that share their first 228 bytes still have prefixes of their own.
    EXPECT_NE(PartialAviFile::NamePrefix(Final(longest)),
              PartialAviFile::NamePrefix(Final(longest.substr(0, 240) + ".avi")));
}

TEST_F(PartialAviFileTest, PlantedLinksAreNeitherFollowedNorRemoved) {
    const auto victim = folder_.Path() / "victim.txt";
    std::ofstream{victim} << "keep";
    // The link takes the form of a partial name of this writer: its prefix, eight hex digits and
    // ".partial".
    const auto link = folder_.Path() / (PartialAviFile::NamePrefix(Final()) + "00000000.partial");
    std::filesystem::create_symlink(victim, link);
    // The target is made an hour old, so a sweep that judged age through the link would take it
    // for stale remains.
    std::filesystem::last_write_time(victim,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    std::optional<PartialAviFile> file = PartialAviFile::Create(Final());
    ASSERT_TRUE(file.has_value());
    file->Commit(std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(avitest::ReadAll(victim).size(), 4u);
}

// Both leftovers share the prefix of "cam.avi"; only the one backdated an hour is removed when
// Create runs.
TEST_F(PartialAviFileTest, RemainsOfDeadRunsGoOnceTheyAreOld) {
    const auto old = folder_.Path() / (PartialAviFile::NamePrefix(Final()) + "0000dead.partial");
    const auto fresh = folder_.Path() / (PartialAviFile::NamePrefix(Final()) + "0000beef.partial");
    std::ofstream{old} << "killed an hour ago";
    std::ofstream{fresh} << "its writer may be about to lock it";
    std::filesystem::last_write_time(old,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(PartialAviFile::Create(Final()).has_value());
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

// What a sweep of a folder leaves: only the unheld remains of this writer's own files, once old.
struct SweepRow {
    const char* label;
    const char* file;
    // When set, the file's modification time is put back one hour before the sweep.
    bool old;
    // When set, the file is a live PartialAviFile's partial renamed to this name, so it is still
    // held during the sweep.
    bool held;
    bool removed;
};

// gtest prints the label in failure messages.
void PrintTo(const SweepRow& row, std::ostream* out) { *out << row.label; }

class PartialSweep : public PartialAviFileTest, public ::testing::WithParamInterface<SweepRow> {};

TEST_P(PartialSweep, RemovesOnlyOldUnheldRemains) {
    const SweepRow& row = GetParam();
    const auto file = folder_.Path() / row.file;
    std::optional<PartialAviFile> holder;
    if (row.held) {
        holder = PartialAviFile::Create(Final("other.avi"));
        ASSERT_TRUE(holder.has_value());
        // Renaming keeps the holder object alive, so the file under the new name is held while
        // RemoveStaleIn runs.
        std::filesystem::rename(holder->Name(), file);
    } else {
        std::ofstream{file} << "left by a killed run";
    }
    if (row.old) {
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // RemoveStaleIn sweeps the whole folder, not the remains of one final name.
    PartialAviFile::RemoveStaleIn(folder_.Path());
    EXPECT_EQ(std::filesystem::exists(file), !row.removed);
}

// Only old, unheld files named as remains are removed; a name without ids, with upper-case ids, or
// merely ending in ".partial" survives. The last argument names each instance by its label.
INSTANTIATE_TEST_SUITE_P(
    Files, PartialSweep,
    ::testing::Values(SweepRow{"OldPartial", ".cam.avi.0a1b2c3d.deadbeef.partial", true, false, true},
                      SweepRow{"OldLockFile", ".cam.avi.0a1b2c3d.lock", true, false, true},
                      SweepRow{"FreshPartial", ".cam.avi.0a1b2c3d.deadbeef.partial", false, false, false},
                      SweepRow{"HeldPartial", ".cam.avi.0a1b2c3d.deadbeef.partial", true, true, false},
                      SweepRow{"HeldLockFile", ".cam.avi.0a1b2c3d.lock", true, true, false},
                      SweepRow{"OtherNameEndingSo", "notes.partial", true, false, false},
                      SweepRow{"PartialWithoutIds", ".cam.avi.partial", true, false, false},
                      SweepRow{"UpperCaseIds", ".cam.avi.0a1b2c3d.DEADBEEF.partial", true, false, false}),
    [](const ::testing::TestParamInfo<SweepRow>& row) { return std::string(row.param.label); });

// Runs started together on one AVI: whichever moment each reaches it, exactly one gets it. Two
// writers are released at the same instant, many times over.
TEST_F(PartialAviFileTest, TheNameLockLetsExactlyOneWriterIn) {
    // Every trial uses its own final name, so files held from earlier trials cannot affect the
    // race.
    for (int trial = 0; trial < 500; ++trial) {
        const auto name = Final("cam" + std::to_string(trial) + ".avi");
        std::optional<PartialAviFile> first;
        std::optional<PartialAviFile> second;
        // Each thread increments the counter and then waits until both have, so both reach Create
        // at almost the same moment.
        std::atomic<int> ready{0};
        const auto writer = [&](std::optional<PartialAviFile>& file) {
            ++ready;
            // Yielding, not spinning: under valgrind the threads take turns on one processor, and
            // a spinning thread keeps its turn for a whole time slice.
            while (ready.load() < 2) std::this_thread::yield();
            file = PartialAviFile::Create(name);
        };
        std::thread one(writer, std::ref(first));
        std::thread two(writer, std::ref(second));
        one.join();
        two.join();
        // Exactly one of the two Create calls must succeed.
        ASSERT_NE(first.has_value(), second.has_value()) << "trial " << trial;
        EXPECT_TRUE(PartialAviFile::BeingWritten(name));
    }
}

TEST_F(PartialAviFileTest, CommitGivesTheTimeAndReplacesTheOldFileOnlyThen) {
    std::ofstream{Final()} << "older";
    std::optional<PartialAviFile> file = PartialAviFile::Create(Final());
    ASSERT_TRUE(file.has_value());
    // The partial is written through its own descriptor; the final path still holds the 5 bytes of
    // "older" until Commit.
    ASSERT_EQ(::write(file->Descriptor(), "newer!", 6), 6);
    EXPECT_EQ(avitest::ReadAll(Final()).size(), 5u);
    // 1'150'000'000'123'456'789 ns splits into 1'150'000'000 s and 123'456'789 ns, the two parts
    // of st_mtim checked below.
    const std::int64_t time = 1'150'000'000'123'456'789;
    file->Commit(time);
    EXPECT_EQ(avitest::ReadAll(Final()).size(), 6u);
    struct stat status {};
    ASSERT_EQ(::stat(Final().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'150'000'000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 123'456'789);
}

}  // namespace
