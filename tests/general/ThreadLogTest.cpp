// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/ThreadLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "ScratchProgramDir.h"
#include "base/Errors.h"

namespace camvex {
namespace {

using ThreadLogFile = test_support::ScratchProgramDir;
using test_support::ReadLines;

TEST_F(ThreadLogFile, IsNamedAfterTheProgramFile) {
    // The fixture's program file is prog.bin, so both names replace its extension within the
    // scratch folder.
    EXPECT_EQ(ThreadLogFileName(), (Dir() / "prog.ThreadLog").string());
    EXPECT_EQ(ThreadStackFileName(), (Dir() / "prog.ThreadStack").string());
}

TEST_F(ThreadLogFile, WithTheSwitchItStartsWithTheStartLineAndSurvivesTheShutDown) {
    // The switch is read from the program arguments when kvThreadStartUp runs.
    SetProgramArguments({"/THREADDEBUG"});
    kvThreadStartUp();
    // Threads() is only non-null between start-up and shut-down, as the check after shut-down
    // shows.
    ASSERT_NE(Threads(), nullptr);
    int worker = 0;
    ASSERT_TRUE(Threads()->Add(&worker));
    // Logged while the worker is registered, this line carries [1]. The start line, logged with
    // none registered, carries [0].
    ThreadLog("one thread");
    ASSERT_TRUE(Threads()->Remove(&worker));
    kvThreadShutDown();
    EXPECT_EQ(Threads(), nullptr);
    // After shut-down this call adds nothing, so the file keeps exactly two lines.
    ThreadLog("after shut-down");

    const auto lines = ReadLines(ThreadLogFileName());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(test_support::StartsWithTimeStamp(lines[0])) << lines[0];
    // 19 is the length of the time stamp that StartsWithTimeStamp checks.
    EXPECT_EQ(lines[0].substr(19), " [0] :********** START *************");
    EXPECT_TRUE(lines[1].ends_with(" [1] :one thread")) << lines[1];
}

TEST_F(ThreadLogFile, WithoutTheSwitchNothingIsWrittenAndBothFilesGo) {
    // Files left over from an earlier run.
    test_support::WriteWholeFile(ThreadLogFileName(), "from an earlier run\n");
    test_support::WriteWholeFile(ThreadStackFileName(), "stack\n");
    kvThreadStartUp();
    ThreadLog("ignored");
    // Without the switch, logging leaves the old file as it is until shut-down deletes both files.
    EXPECT_EQ(test_support::ReadWholeFile(ThreadLogFileName()), "from an earlier run\n");
    kvThreadShutDown();
    EXPECT_FALSE(std::filesystem::exists(ThreadLogFileName()));
    EXPECT_FALSE(std::filesystem::exists(ThreadStackFileName()));
}

TEST_F(ThreadLogFile, LinesFromManyThreadsStayWhole) {
    SetProgramArguments({"-ThreadDebug"});
    kvThreadStartUp();
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 200;
    // A 300-byte payload makes each line long, so writes from different threads that interleaved
    // would break lines apart.
    const std::string payload(300, 'p');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, everything else by reference. That reference stays valid because
        // every thread is joined before the test leaves.
        writers.emplace_back([&, t] {
            std::ostringstream line;
            line << 't' << t << ' ' << payload;
            for (int i = 0; i < kLinesPerThread; ++i) ThreadLog(line.str());
        });
    }
    for (auto& writer : writers) writer.join();
    kvThreadShutDown();
    const auto lines = ReadLines(ThreadLogFileName());
    // The start line plus 4 × 200 lines. A lost or merged line changes the count.
    ASSERT_EQ(lines.size(), 1u + kThreads * kLinesPerThread);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].ends_with(" " + payload)) << "line " << i;
        // No writer registered itself, so every line carries [0].
        ASSERT_NE(lines[i].find("[0] :t"), std::string::npos) << "line " << i;
    }
}

TEST_F(ThreadLogFile, AnUnwritableLogRaisesAndReleasesTheLock) {
    SetProgramArguments({"-ThreadDebug"});
    // A folder in the file's place makes opening the log fail at start-up.
    std::filesystem::create_directories(ThreadLogFileName());  // a folder in the file's place
    EXPECT_THROW(kvThreadStartUp(), Exception);
    std::filesystem::remove(ThreadLogFileName());
    ThreadLog("written after the failure");  // would deadlock if the lock were still held
    // With the folder gone, ThreadLog creates the file itself and appends the line.
    EXPECT_TRUE(ReadLines(ThreadLogFileName()).back().ends_with(":written after the failure"));
}

}  // namespace
}  // namespace camvex
