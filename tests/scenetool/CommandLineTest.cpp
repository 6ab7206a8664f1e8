// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool's command line as a new user meets it: --help everywhere, --version, and one-line
// messages for unknown options and missing arguments.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "TextMatch.h"

namespace camvex {
namespace {

using test_support::ProgramOutcome;

// Each call gets a fresh temporary folder of its own, so no run sees files that an earlier run
// left behind, and the folder lasts only for this one run.
ProgramOutcome RunScenetoolInTempFolder(const std::vector<std::string>& arguments) {
    const test_support::TempDir folder;
    return test_support::RunProgram(arguments, folder.Path());
}

// The options each command is documented to take.
struct CommandOptions {
    // The command as typed as the first argument, for example "convert".
    std::string command;
    // Option names without their leading "--", for example "fps" for --fps; order does not matter,
    // since the tests compare them as sets or look them up one by one.
    std::vector<std::string> options;
};

// Lets gtest show the command name for a failing parameter instead of dumping the struct's bytes.
void PrintTo(const CommandOptions& row, std::ostream* out) { *out << row.command; }

class CommandHelp : public ::testing::TestWithParam<CommandOptions> {};

TEST_P(CommandHelp, NamesEveryOptionAndExitsWithZero) {
    const CommandOptions& row = GetParam();
    // Both spellings must print the same kind of help; each literal is copied into a std::string
    // so that the + below works on it.
    for (const std::string help : {"--help", "-h"}) {
        const ProgramOutcome outcome = RunScenetoolInTempFolder({row.command, help});
        ASSERT_EQ(outcome.exitCode, 0) << help << ": " << outcome.err;
        EXPECT_TRUE(outcome.err.empty()) << outcome.err;
        // rfind(prefix, 0) can only match at position 0, so comparing it with 0 checks that the
        // output starts with the prefix.
        EXPECT_EQ(outcome.out.rfind("Usage: scenetool " + row.command, 0), 0u) << outcome.out;
        for (const std::string section : {"\nOptions:\n", "\nExit status:\n", "\nExamples:\n"})
            EXPECT_NE(outcome.out.find(section), std::string::npos) << section << " missing:\n"
                                                                    << outcome.out;
        // An option counts as listed only at the start of a line indented by two spaces, as in "\n
        // --json", so a mention inside a description does not satisfy the check.
        for (const std::string& option : row.options)
            EXPECT_NE(outcome.out.find("\n  --" + option), std::string::npos) << "--" << option << ":\n"
                                                                              << outcome.out;
    }
    // "help COMMAND" says the same.
    EXPECT_EQ(RunScenetoolInTempFolder({"help", row.command}).out,
              RunScenetoolInTempFolder({row.command, "--help"}).out);
}

// Every option the help lists is one the command takes, with a value where the help names one.
TEST_P(CommandHelp, EveryListedOptionIsAccepted) {
    const CommandOptions& row = GetParam();
    const std::string help = RunScenetoolInTempFolder({row.command, "--help"}).out;
    std::set<std::string> listed;
    // Group 1 holds the option and group 2 an optional upper-case placeholder; a help line "\n
    // --fps N" gives groups[1] = "--fps" and groups[2] = " N", while "\n  --json" leaves group 2
    // empty.
    for (const test_support::TextMatch& match : test_support::FindAll(help, R"(\n  (--[a-z-]+)( [A-Z]+)?)")) {
        const std::string option = *match.groups[1];
        // The "--" is stripped so that the set can be compared with row.options at the end.
        listed.insert(option.substr(2));
        // --help is not run here, because it prints help and exits with 0 instead of the usage
        // error checked below.
        if (option == "--help") continue;
        // Three operands are too many for every command, so nothing runs whatever the option does.
        const bool takesValue = match.groups[2].has_value();
        // A valued option goes last so that nothing follows it, which must give "needs a value";
        // "convert x y z --fps" is one such line. A plain flag goes first and is followed by the
        // three operands.
        const ProgramOutcome outcome = takesValue
                                           ? RunScenetoolInTempFolder({row.command, "x", "y", "z", option})
                                           : RunScenetoolInTempFolder({row.command, option, "x", "y", "z"});
        // 2 is the exit status for a usage error, the same one the UsageMessage cases expect.
        EXPECT_EQ(outcome.exitCode, 2) << option;
        EXPECT_EQ(outcome.err.find("unknown option"), std::string::npos) << option << ": " << outcome.err;
        // The "needs a value" message must appear exactly when the help shows a placeholder:
        // missing for flags, present for valued options.
        EXPECT_EQ(outcome.err.find("needs a value") != std::string::npos, takesValue)
            << option << ": " << outcome.err;
    }
    std::set<std::string> expected(row.options.begin(), row.options.end());
    // Comparing sets checks both directions: the help lists no option that is not in the table,
    // and it leaves out none that is.
    EXPECT_EQ(listed, expected);
}

// The name generator turns each command into the test's suffix, such as .../convert; this works
// because every command here is a plain lower-case word.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, CommandHelp,
    ::testing::Values(CommandOptions{"info", {"json", "decode"}},
                      CommandOptions{"make", {"start", "fps", "times", "force"}}, CommandOptions{"frame", {}},
                      CommandOptions{"codecs", {"json"}}, CommandOptions{"version", {}},
                      CommandOptions{"plan", {"one-avi-per-day", "no-skip", "manifest", "shard", "json"}},
                      CommandOptions{
                          "convert",
                          {"codec", "fps", "keyframe-interval", "quality", "no-timestamp", "no-realtime",
                           "one-avi-per-day", "no-skip", "cpu-pause", "restart-minutes", "keep-going",
                           "shard", "jobs", "json", "manifest", "sign", "window-settings"}},
                      CommandOptions{"verify", {"json", "source", "allowed-signers"}}),
    [](const ::testing::TestParamInfo<CommandOptions>& row) { return row.param.command; });

// All three spellings of top-level help must exit with 0 and list each command at the start of an
// indented line, followed by a space.
TEST(ProgramHelp, ListsEveryCommandOnStdout) {
    for (const std::string help : {"--help", "-h", "help"}) {
        const ProgramOutcome outcome = RunScenetoolInTempFolder({help});
        ASSERT_EQ(outcome.exitCode, 0) << help;
        EXPECT_EQ(outcome.out.rfind("Usage: scenetool COMMAND", 0), 0u) << outcome.out;
        for (const std::string command : {"codecs", "convert", "frame", "info", "make", "plan", "version"})
            EXPECT_NE(outcome.out.find("\n  " + command + " "), std::string::npos) << command;
    }
    // Without any argument the usage is a usage error, on stderr.
    const ProgramOutcome bare = RunScenetoolInTempFolder({});
    // With no arguments at all, the usage text goes to stderr rather than stdout, and the exit
    // status is 2 instead of 0.
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_TRUE(bare.out.empty());
    EXPECT_EQ(bare.err.rfind("Usage: scenetool COMMAND", 0), 0u);
}

// --version and the version command must print byte-for-byte the same text.
TEST(ProgramVersion, IsTheVersionCommand) {
    const ProgramOutcome option = RunScenetoolInTempFolder({"--version"});
    const ProgramOutcome command = RunScenetoolInTempFolder({"version"});
    ASSERT_EQ(option.exitCode, 0) << option.err;
    EXPECT_EQ(option.out.rfind("scenetool (camvex AVI Converter) ", 0), 0u) << option.out;
    EXPECT_NE(option.out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"), std::string::npos)
        << option.out;
    EXPECT_EQ(option.out, command.out);
}

// The framework's switches stand anywhere, in any case and with any of the three leaders, and are
// no arguments of the command.
TEST(FrameworkSwitches, AreTakenOutWhereverTheyStand) {
    // The output of plain "codecs" is the reference that each line below must reproduce exactly.
    const std::string codecs = RunScenetoolInTempFolder({"codecs"}).out;
    ASSERT_FALSE(codecs.empty());
    // The switches take the leaders '/', '-' and '\' in mixed case and stand before, after and on
    // both sides of the command; if any of them were taken as an operand, codecs would reject it
    // as an extra argument.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"/Start", "codecs"}, {"codecs", "-nOiJl"}, {"\\DEBUG", "codecs", "-ExportJpg"}}) {
        const ProgramOutcome outcome = RunScenetoolInTempFolder(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << arguments[0] << ": " << outcome.err;
        EXPECT_EQ(outcome.out, codecs) << arguments[0];
    }
    // Framework switches on either side of a help request still leave a successful help run.
    EXPECT_EQ(RunScenetoolInTempFolder({"-ThreadDebug", "convert", "--help", "/exportlanguage"}).exitCode, 0);
}

struct BadUsage {
    std::vector<std::string> arguments;
    // Written without the trailing newline, which the test adds before comparing.
    std::string message;  // the whole line on stderr
};

void PrintTo(const BadUsage& row, std::ostream* out) {
    // Joins the arguments with spaces so that a failing case reads like the command line that was
    // typed.
    for (const auto& argument : row.arguments) *out << argument << " ";
}

class UsageMessage : public ::testing::TestWithParam<BadUsage> {};

TEST_P(UsageMessage, IsOneLineNamingTheFaultAndExitsWithTwo) {
    const ProgramOutcome outcome = RunScenetoolInTempFolder(GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    // An exact match with a single trailing newline means stderr holds this one line and nothing
    // else. The cases below show that a command's own messages name the option bare, while
    // top-level messages quote it; the shard cases reject K equal to N (4/4), a negative K, N of 0
    // and a value without a slash.
    EXPECT_EQ(outcome.err, GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    UnknownOptionsAndMissingArguments, UsageMessage,
    ::testing::Values(
        BadUsage{{"convert", "--bogus"},
                 "scenetool convert: unknown option --bogus (see scenetool convert --help)"},
        BadUsage{{"convert", "src", "dst", "-x"},
                 "scenetool convert: unknown option -x (see scenetool convert --help)"},
        BadUsage{{"info", "--fps", "a.sce"},
                 "scenetool info: unknown option --fps (see scenetool info --help)"},
        BadUsage{{"version", "--json"},
                 "scenetool version: unknown option --json (see scenetool version --help)"},
        BadUsage{{"convert", "src", "dst", "--fps"},
                 "scenetool convert: --fps needs a value (N) (see scenetool convert --help)"},
        BadUsage{{"make", "out.sce", "a.jpg", "--times"},
                 "scenetool make: --times needs a value (FILE) (see scenetool make --help)"},
        BadUsage{{"convert", "src"},
                 "scenetool convert: needs a source and a destination folder (see scenetool convert --help)"},
        BadUsage{
            {"convert", "src", "dst", "--shard", "4/4"},
            "scenetool convert: --shard takes K/N, worker K (from 0) of N workers (N from 1 to 1000000), "
            "not '4/4' (see scenetool convert --help)"},
        BadUsage{{"plan", "src", "dst", "--shard", "-1/3"},
                 "scenetool plan: --shard takes K/N, worker K (from 0) of N workers (N from 1 to 1000000), "
                 "not '-1/3' (see scenetool plan --help)"},
        BadUsage{
            {"convert", "src", "dst", "--jobs", "0"},
            "scenetool convert: --jobs takes a whole number from 1 to 1024, not '0' (see scenetool convert "
            "--help)"},
        BadUsage{{"convert", "src", "dst", "--jobs", "two"},
                 "scenetool convert: --jobs takes a whole number from 1 to 1024, not 'two' (see scenetool "
                 "convert --help)"},
        BadUsage{
            {"convert", "src", "dst", "--shard", "0/0"},
            "scenetool convert: --shard takes K/N, worker K (from 0) of N workers (N from 1 to 1000000), "
            "not '0/0' (see scenetool convert --help)"},
        BadUsage{
            {"convert", "src", "dst", "--shard", "2"},
            "scenetool convert: --shard takes K/N, worker K (from 0) of N workers (N from 1 to 1000000), "
            "not '2' (see scenetool convert --help)"},
        BadUsage{{"info"}, "scenetool info: expects one FILE.sce (see scenetool info --help)"},
        BadUsage{{"frame", "a.sce"},
                 "scenetool frame: expects FILE.sce K OUT.bmp (see scenetool frame --help)"},
        BadUsage{{"codecs", "extra"}, "scenetool codecs: takes no arguments (see scenetool codecs --help)"},
        BadUsage{{"info", "--json=yes", "a.sce"},
                 "scenetool info: unexpected value after '--json' (see scenetool info --help)"},
        BadUsage{{"info", "---"}, "scenetool info: unknown option --- (see scenetool info --help)"},
        BadUsage{{"--bogus"}, "scenetool: unknown option '--bogus' (see scenetool --help)"},
        BadUsage{{"bogus"}, "scenetool: unknown command 'bogus' (see scenetool --help)"}));

// Asking for help wins over the rest of a line that is wrong.
TEST(CommandHelpWithBadArguments, IsStillHelp) {
    // "-h" stands where --fps expects its value, yet it is still taken as a help request, and the
    // unknown --bogus before it does not stop the help.
    const ProgramOutcome outcome = RunScenetoolInTempFolder({"convert", "--bogus", "--fps", "-h"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out.rfind("Usage: scenetool convert", 0), 0u) << outcome.out;
}

}  // namespace
}  // namespace camvex
