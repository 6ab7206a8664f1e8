// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ScratchProgramDir.h"
#include "base/Errors.h"
#include "base/SmallFile.h"

namespace camvex {
namespace {

using DebugLogFile = test_support::ScratchProgramDir;
using test_support::ReadLines;

// Tests the debug log. It is written only while debug mode is on, to DebugLog.txt in the scratch
// program directory that the ScratchProgramDir fixture gives each test. Each line has a
// 19-character time stamp, then ' -> ' and the text. The file is cut to its newest 1000 lines.
// When the log cannot be written, one message goes to stderr and debug mode is switched off.
TEST_F(DebugLogFile, WritesNothingWithoutDebugMode) {
    SetDebugMode(false);
    DebugLog("hello");
    // With debug mode off, no file is created at all, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(DebugLogFileName()));
}

TEST_F(DebugLogFile, LinesCarryDateTimeArrowAndText) {
    SetDebugMode(true);
    EXPECT_EQ(DebugLogFileName(), (Dir() / "DebugLog.txt").string());
    DebugLog("first");
    DebugLog("second");
    const auto lines = ReadLines(DebugLogFileName());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(test_support::StartsWithTimeStamp(lines[0])) << lines[0];
    // Characters 0 to 18 are the time stamp, so the logged part starts at index 19.
    EXPECT_EQ(lines[0].substr(19), " -> first");
    EXPECT_TRUE(lines[1].ends_with(" -> second")) << lines[1];
}

TEST_F(DebugLogFile, KeepsTheNewest1000LinesDroppingTheOldest) {
    struct Case {
        int existingLines;
        std::size_t expectedLines;
        const char* expectedFirst;
    };
    const Case cases[] = {{0, 1, "new"},
                          {998, 999, "line 0"},
                          {999, 1000, "line 0"},
                          {1000, 1000, "line 1"},
                          {1500, 1000, "line 501"}};
    SetDebugMode(true);
    for (const Case& c : cases) {
        std::string existing;
        // The old lines end in CR LF, and the counts expected above only hold if each CR LF is one
        // line break.
        for (int i = 0; i < c.existingLines; ++i) existing += "line " + std::to_string(i) + "\r\n";
        test_support::WriteWholeFile(DebugLogFileName(), existing);
        DebugLog("new");
        const auto lines = ReadLines(DebugLogFileName());
        ASSERT_EQ(lines.size(), c.expectedLines) << c.existingLines;
        EXPECT_TRUE(lines.front().ends_with(c.expectedFirst)) << c.existingLines << ": " << lines.front();
        EXPECT_TRUE(lines.back().ends_with(" -> new"));
    }
}

TEST_F(DebugLogFile, AnOvergrownFileKeepsOnlyItsNewestLines) {
    SetDebugMode(true);
    {
        std::ofstream out(DebugLogFileName(), std::ios::binary);
        out << "old\n";
    }
    // Growing the file past kMaxSmallFileBytes makes it too large to keep whole. Only its final
    // complete line is expected to survive, followed by the new entry.
    std::filesystem::resize_file(DebugLogFileName(), kMaxSmallFileBytes + 100);  // sparse: costs no disk
    {
        std::ofstream out(DebugLogFileName(), std::ios::binary | std::ios::app);
        out << "\nlast old line\n";
    }
    DebugLog("new");
    const auto lines = ReadLines(DebugLogFileName());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "last old line");
    EXPECT_TRUE(lines[1].ends_with(" -> new"));
}

// The log is optional: one that cannot be written is said once on stderr, and the program goes on.
TEST_F(DebugLogFile, AnUnwritableLogIsSaidOnceAndLeftOff) {
    SetDebugMode(true);
    std::filesystem::create_directories(DebugLogFileName());  // a folder in the file's place
    testing::internal::CaptureStderr();
    // Neither call may throw. The second must add nothing to stderr, because debug mode is already
    // off by then.
    EXPECT_NO_THROW(DebugLog("x"));
    EXPECT_NO_THROW(DebugLog("y"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("Debug log switched off: ", 0), 0u) << said;
    // A single newline means one one-line message for both calls together.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(DebugMode());
}

}  // namespace
}  // namespace camvex
