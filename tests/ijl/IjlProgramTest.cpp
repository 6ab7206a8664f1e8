// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool with a run-time JPEG library beside a copy of it: what `version` reports, a library that
// stops start-up, and a conversion whose AVI equals the one made without the library.

#include <gtest/gtest.h>

#include <ostream>

#include "IjlFixtures.h"
#include "JpegFixtures.h"
#include "ProgramRun.h"

namespace camvex::ijltest {
namespace {

class IjlProgramTest : public ::testing::Test {
protected:
    // A copy of scenetool in its own folder, with the library file (or nothing) beside it.
    std::filesystem::path Programs(const std::string& name, const std::filesystem::path& library) const {
        const std::filesystem::path folder = temp.Path() / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(test_support::Scenetool(), folder / "scenetool");
        if (!library.empty()) std::filesystem::copy_file(library, folder / "libijl15.so");
        return folder / "scenetool";
    }
    [[nodiscard]] test_support::ProgramOutcome Run(const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& program) const {
        return test_support::RunProgram(arguments, temp.Path(), program);
    }

    test_support::TempDir temp;
};

struct VersionCase {
    const char* name;
    std::filesystem::path library;
    std::vector<std::string> arguments;
    int exitCode;
    const char* expected;  // in stdout when the exit code is 0, else in stderr
};
void PrintTo(const VersionCase& row, std::ostream* out) { *out << row.name; }

class VersionTest : public IjlProgramTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, ReportsTheBinding) {
    const VersionCase& row = GetParam();
    const test_support::ProgramOutcome outcome = Run(row.arguments, Programs("programs", row.library));
    EXPECT_EQ(outcome.exitCode, row.exitCode) << outcome.err;
    const std::string& text = row.exitCode == 0 ? outcome.out : outcome.err;
    EXPECT_NE(text.find(row.expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, VersionTest,
    ::testing::Values(
        VersionCase{"none", {}, {"version"}, 0, "run-time JPEG library libijl15.so: not bound\n"},
        VersionCase{"ours", OurPlugin(), {"version"}, 0, "run-time JPEG library libijl15.so: bound, used\n"},
        VersionCase{"ours, switched off",
                    OurPlugin(),
                    {"version", "/noijl"},
                    0,
                    "run-time JPEG library libijl15.so: bound, not used (NoIJL)\n"},
        VersionCase{"not a library",
                    std::filesystem::path(CAMVEX_TEST_DATA).parent_path() / "ijl" / "IjlFixtures.h",
                    {"version"},
                    1,
                    "scenetool: Error while loading libijl15.so: "},
        VersionCase{"without ijlWrite",
                    TestPlugin("missing_4"),
                    {"version"},
                    1,
                    "scenetool: ijlWrite=nil (Package\\kvIJL, Zeile 1352)\n"}));

TEST_F(IjlProgramTest, ConvertingThroughTheLibraryGivesTheSameVideo) {
    const std::filesystem::path source = temp.Path() / "rec";
    std::filesystem::create_directories(source / "2006-05-04");
    std::vector<test_support::FrameRecipe> frames;
    const double start = 38841.5;  // 2006-05-04 12:00
    for (int f = 0; f < 6; ++f) {
        frames.push_back({test_support::MakeJpeg(160, 120, {}, f), start + f / 86400.0, 1 / 86400.0});
    }
    test_support::WriteArchive(source / "2006-05-04" / "cam1.sce", frames);

    const std::vector<std::string> options = {"--fps", "1"};
    auto convert = [&](const std::filesystem::path& program, const std::string& destination) {
        std::vector<std::string> arguments = {"convert", source.string(),
                                              (temp.Path() / destination).string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const test_support::ProgramOutcome outcome = Run(arguments, program);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return test_support::ReadFile(temp.Path() / destination / "2006-05-04" / "cam1.avi");
    };
    const auto withLibrary = convert(Programs("with", OurPlugin()), "avi-with");
    const auto without = convert(Programs("without", {}), "avi-without");
    ASSERT_GT(without.size(), 1000u);
    EXPECT_TRUE(withLibrary == without)
        << "the AVIs differ (" << withLibrary.size() << " and " << without.size() << " bytes)";
    const test_support::ProgramOutcome version = Run({"version"}, temp.Path() / "with" / "scenetool");
    EXPECT_NE(version.out.find("bound, used"), std::string::npos);
}

}  // namespace
}  // namespace camvex::ijltest
