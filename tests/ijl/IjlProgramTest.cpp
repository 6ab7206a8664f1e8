// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool with a run-time JPEG library beside a copy of it: what `version` reports, a library that
// stops start-up, and a conversion whose AVI equals the one made without the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "AviTestSupport.h"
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

// Six frames of a test pattern, 4:2:0 colour as cameras record them, one a second.
class IjlConversionTest : public IjlProgramTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(source / "2006-05-04");
        std::vector<test_support::FrameRecipe> frames;
        const double start = 38841.5;  // 2006-05-04 12:00
        for (int f = 0; f < 6; ++f) {
            frames.push_back({test_support::MakeJpeg(160, 120, {}, f), start + f / 86400.0, 1 / 86400.0});
        }
        test_support::WriteArchive(source / "2006-05-04" / "cam1.sce", frames);
    }
    // Converts with the library (or none) beside a copy of scenetool; the AVI's path.
    std::filesystem::path Convert(const std::string& name, const std::filesystem::path& library,
                                  const std::string& codec, const std::vector<std::string>& switches = {}) {
        std::vector<std::string> arguments = {
            "convert", source.string(), (temp.Path() / name).string(), "--fps", "1", "--codec", codec};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const test_support::ProgramOutcome outcome = Run(arguments, Programs("programs-" + name, library));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return temp.Path() / name / "2006-05-04" / "cam1.avi";
    }

    std::filesystem::path source = temp.Path() / "rec";
};

// A codec that takes 24-bit frames: our library decodes them as libjpeg does.
TEST_F(IjlConversionTest, ConvertingThroughTheLibraryGivesTheSameVideo) {
    const auto withLibrary = test_support::ReadFile(Convert("with", OurPlugin(), "uncompressed"));
    const auto without = test_support::ReadFile(Convert("without", {}, "uncompressed"));
    ASSERT_GT(without.size(), 1000u);
    EXPECT_TRUE(withLibrary == without)
        << "the AVIs differ (" << withLibrary.size() << " and " << without.size() << " bytes)";
    const test_support::ProgramOutcome version =
        Run({"version"}, temp.Path() / "programs-with" / "scenetool");
    EXPECT_NE(version.out.find("bound, used"), std::string::npos);
}

// MJPEG takes YCbCr planes, which libjpeg gives straight from the camera's frames; a bound library
// still gets every frame first. The test library answers every decode with a flat picture of 0x5A.
TEST_F(IjlConversionTest, TheMjpegPathOffersEveryFrameToTheLibrary) {
    const std::string without = avitest::DecodeBgr24(Convert("without", {}, "mjpeg", {"--no-timestamp"}));
    const std::string flat =
        avitest::DecodeBgr24(Convert("flat", TestPlugin("fill_picture"), "mjpeg", {"--no-timestamp"}));
    const std::filesystem::path switchedOff =
        Convert("switched-off", TestPlugin("fill_picture"), "mjpeg", {"--no-timestamp", "/NoIJL"});
    ASSERT_EQ(without.size(), 6u * 160 * 120 * 3);
    ASSERT_EQ(flat.size(), without.size());
    auto flatShare = [](const std::string& pixels) {
        const auto near = std::count_if(pixels.begin(), pixels.end(), [](char value) {
            return std::abs(static_cast<int>(static_cast<std::uint8_t>(value)) - 0x5A) <= 3;
        });
        return static_cast<double>(near) / static_cast<double>(pixels.size());
    };
    // Only the watermark is drawn over the library's picture.
    EXPECT_GT(flatShare(flat), 0.8);
    EXPECT_LT(flatShare(without), 0.2);
    EXPECT_TRUE(test_support::ReadFile(switchedOff) ==
                test_support::ReadFile(temp.Path() / "without" / "2006-05-04" / "cam1.avi"))
        << "with NoIJL the library was still used";
    // Our library's 24-bit frames, converted back to 4:2:0, show the same pictures.
    const std::string ours = avitest::DecodeBgr24(Convert("ours", OurPlugin(), "mjpeg", {"--no-timestamp"}));
    EXPECT_LT(avitest::MeanAbsoluteDifference(ours, without), 2.0);
}

}  // namespace
}  // namespace camvex::ijltest
