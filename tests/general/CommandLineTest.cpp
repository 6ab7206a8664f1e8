// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CommandLine.h"

#include <gtest/gtest.h>

namespace camvex {
namespace {

// Tests how command-line switches are recognised. IsSwitch matches one argument against a name.
// SetProgramArguments stores argv without the program name, and FindCmdLineSwitch searches that
// stored list. WithoutSwitches filters the named switches out of a list. A switch needs exactly
// one leading '-', '/' or '\\', then the whole name in any letter case.
TEST(CommandLineSwitch, NeedsALeadingSwitchCharacterAndTheWholeName) {
    struct Case {
        const char* argument;
        bool isDebug;
    };
    const Case cases[] = {{"-debug", true}, {"/Debug", true},   {"\\DEBUG", true}, {"-DeBuG", true},
                          {"Debug", false}, {"--Debug", false}, {"-Debu", false},  {"-Debugger", false},
                          {"", false},      {"-", false},       {"+Debug", false}, {" -Debug", false}};
    // Each false case breaks one rule: no switch character, a doubled one, a cut or lengthened
    // name, empty input, a wrong sign, or a leading space.
    for (const Case& c : cases) EXPECT_EQ(IsSwitch(c.argument, "Debug"), c.isDebug) << c.argument;
}

TEST(CommandLineSwitch, IsFoundAnywhereAmongTheKeptArguments) {
    const char* argv[] = {"/opt/prog", "convert", "/src", "-threaddebug", "/dest"};
    // Element 0 is dropped, so four arguments are stored, and the switch in the middle of them is
    // still found.
    SetProgramArguments(5, argv);
    EXPECT_EQ(ProgramArguments(), (std::vector<std::string>{"convert", "/src", "-threaddebug", "/dest"}));
    EXPECT_TRUE(FindCmdLineSwitch("ThreadDebug"));
    EXPECT_FALSE(FindCmdLineSwitch("Debug"));
    EXPECT_FALSE(FindCmdLineSwitch("prog")) << "the program name is no argument";
    // An empty list clears the stored arguments, so the switch found before is gone and later
    // tests start clean.
    SetProgramArguments({});
    EXPECT_FALSE(FindCmdLineSwitch("ThreadDebug"));
}

TEST(CommandLineSwitch, OnlyTheNamedSwitchesAreTakenOut) {
    const std::vector<std::string> arguments = {"-Debug",  "version", "/src", "--window-settings",
                                                "\\noijl", "Debug"};
    // Only switches with a listed name are removed. The bare word Debug and the double-dash
    // argument stay, and \\noijl matches NoIJL despite its case.
    EXPECT_EQ(WithoutSwitches(arguments, {"Debug", "NoIJL"}),
              (std::vector<std::string>{"version", "/src", "--window-settings", "Debug"}));
}

}  // namespace
}  // namespace camvex
