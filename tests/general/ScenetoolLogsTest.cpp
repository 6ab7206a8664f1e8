// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool runs the framework's start-up and shut-down around its command. It runs from a copy in a
// scratch folder, so its logs cannot meet those of other tests running the programs in build/bin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ScratchProgramDir.h"

namespace camvex {
namespace {

// Each test gets a fresh scratch folder holding its own copy of scenetool, so the logs the copy
// writes beside itself belong to that test alone.
class ScenetoolLogs : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::copy_file(test_support::Scenetool(), dir_ / "scenetool"); }
    int Run(const std::vector<std::string>& arguments) const {
        return test_support::RunTool(dir_ / "scenetool", arguments).exitCode;
    }
    const test_support::TempDir scratch_{"camvex-general"};
    // dir_ refers into scratch_, which must be declared first because members are initialised in
    // declaration order.
    const std::filesystem::path& dir_ = scratch_.Path();
};

TEST_F(ScenetoolLogs, DebugAnywhereKeepsTheLogAndARunWithoutDeletesIt) {
    // The switch varies in spelling and position: "-Debug" before the command, "/DEBUG" after it.
    ASSERT_EQ(Run({"-Debug", "version"}), 0);
    ASSERT_EQ(Run({"version", "/DEBUG"}), 0) << "the switch reached the command";
    const auto lines = test_support::ReadLines(dir_ / "DebugLog.txt");
    // Each of the two runs wrote START and STOP, so the second run appended to the log instead of
    // replacing it.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with(" -> *********** START *************"));
    EXPECT_TRUE(lines[1].ends_with(" -> *********** STOP *************"));
    EXPECT_TRUE(lines[3].ends_with(" -> *********** STOP *************"));
    // The debug switch alone keeps no thread log.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "scenetool.ThreadLog"));

    // A run without the switch deletes the log that the earlier runs left.
    ASSERT_EQ(Run({"version"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "DebugLog.txt"));
}

TEST_F(ScenetoolLogs, ThreadDebugKeepsOnlyTheThreadLog) {
    // The thread switch is matched with a backslash prefix and in lower case too.
    ASSERT_EQ(Run({"\\threaddebug", "version"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "DebugLog.txt"));
    const auto lines = test_support::ReadLines(dir_ / "scenetool.ThreadLog");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" [0] :********** START *************"));
    ASSERT_EQ(Run({"version"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "scenetool.ThreadLog"));
}

TEST_F(ScenetoolLogs, AFailingCommandStillShutsDown) {
    // An unknown command exits with 2, yet the debug log still gets its STOP line.
    EXPECT_EQ(Run({"-debug", "no-such-command"}), 2);
    const auto lines = test_support::ReadLines(dir_ / "DebugLog.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("STOP *************"));
}

}  // namespace
}  // namespace camvex
