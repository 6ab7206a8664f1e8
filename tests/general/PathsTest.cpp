// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Paths.h"

#include <gtest/gtest.h>

#include "ScratchProgramDir.h"
#include "persisted/Component.h"

namespace camvex {
namespace {

// Each pair is an input and its expected result. An empty path becomes "/", and an existing
// trailing slash is not doubled.
TEST(IncludeBackslash, AddsTheSeparatorOnlyWhenMissing) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"}, {"/", "/"}, {"/rec", "/rec/"}, {"/rec/", "/rec/"}, {"rec", "rec/"}};
    for (const auto& [path, expected] : cases) EXPECT_EQ(IncludeBackslash(path), expected) << path;
}

// Names are joined with '.' from the outermost named owner down. An owner with an empty name, like
// application or unnamedFrame, adds neither a part nor a dot.
TEST(GetComponentPath, JoinsTheOwnerChainSkippingEmptyNames) {
    const NamedComponent application("");
    const NamedComponent form("camvexAVIForm", &application);
    const NamedComponent value("FrameRateValue", &form);
    const NamedComponent slider("ScrollBar", &value);
    const NamedComponent unnamedFrame("", &value);
    const NamedComponent label("Label", &unnamedFrame);
    EXPECT_EQ(GetComponentPath(application), "");
    EXPECT_EQ(GetComponentPath(form), "camvexAVIForm");
    EXPECT_EQ(GetComponentPath(slider), "camvexAVIForm.FrameRateValue.ScrollBar");
    EXPECT_EQ(GetComponentPath(label), "camvexAVIForm.FrameRateValue.Label");
}

// Owner returns the component itself. The assertion only needs the walk to end with some path, not
// loop forever.
TEST(GetComponentPath, AnOwnerLoopEndsTheWalk) {
    class Looping : public Component {
    public:
        [[nodiscard]] std::string Name() const override { return "x"; }
        [[nodiscard]] const Component* Owner() const override { return this; }
    };
    EXPECT_FALSE(GetComponentPath(Looping()).empty());
}

using ProgramPaths = test_support::ScratchProgramDir;

// The fixture sets the program file to <scratch>/prog.bin, so every folder and name below comes
// from that.
TEST_F(ProgramPaths, FoldersLieBelowTheProgramAndAreCreatedOnFirstUse) {
    const std::string exeDir = Dir().string() + "/";
    EXPECT_EQ(GetExeDir(), exeDir);
    // Backslashes in the argument become '/', and the folder is created by this call.
    EXPECT_EQ(GetExeSubDir("Jpg\\Action"), exeDir + "Jpg/Action");
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "Jpg" / "Action"));
    // A trailing separator in the argument is dropped from the result.
    EXPECT_EQ(GetExeSubDir("Language/"), exeDir + "Language");
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "Language"));
    // The ini name is the program's stem "prog" plus ".ini", placed in Cfg, which the call
    // creates.
    EXPECT_EQ(GetCfgFileName(), exeDir + "Cfg/prog.ini");
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "Cfg"));
    // The given extension replaces ".bin" on the program file name.
    EXPECT_EQ(GetExeFileNameWithExtension(".ThreadLog"), exeDir + "prog.ThreadLog");
}

// There is no override here, so the names come from the test binary itself.
TEST(ProgramFile, WithoutOverrideItIsTheRunningProgram) {
    EXPECT_EQ(std::filesystem::path(GetExeFileName()).filename(), "test_general");
    EXPECT_EQ(std::filesystem::path(GetCfgFileName()).filename(), "test_general.ini");
}

}  // namespace
}  // namespace camvex
