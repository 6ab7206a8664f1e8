// SPDX-License-Identifier: GPL-3.0-or-later
// Finding, loading and unloading the run-time JPEG library and the "NoIJL" switch.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <ostream>

#include "IjlFixtures.h"
#include "JpegFixtures.h"

namespace camvex::ijltest {
namespace {

using IjlBindingTest = IjlTest;

// With no library path given, nothing is loaded and the library is not used. Decoding still works
// through libjpeg.
TEST_F(IjlBindingTest, WithoutTheFileNothingIsLoadedAndLibjpegDecodes) {
    StartUp({});
    EXPECT_FALSE(IJLLoaded());
    EXPECT_FALSE(UseIJL());
    TJPEGImage image;
    image.LoadJPEG(test_support::MakeJpeg(32, 16));
    EXPECT_EQ(image.DecodedBitmap().Width(), 32);
    EXPECT_TRUE(image.LastDecodeClean());
}

// What stands under the library's name and is no library stops start-up at once, saying which file
// and why; a FIFO is never opened for reading (that would wait for a writer for ever).
struct NoLibraryCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
};
void PrintTo(const NoLibraryCase& row, std::ostream* out) { *out << row.name; }

class NoLibraryTest : public IjlTest, public ::testing::WithParamInterface<NoLibraryCase> {};

TEST_P(NoLibraryTest, StopsStartUpSayingWhy) {
    // The program path is set inside the test folder, so that LibraryPath() under it is where the
    // unit looks for the library.
    OverrideExeFileName((folder_.Path() / "prog").string());
    GetParam().make(LibraryPath());
    try {
        IjlUnitStartUp();
        FAIL() << "loaded " << GetParam().name;
    } catch (const Exception& error) {
        const std::string text = error.what();
        // rfind from position 0 matches only at the start, so the message must begin with the
        // library name, the full path and a colon. The reason may follow anywhere after that.
        EXPECT_EQ(text.rfind("Error while loading libijl15.so: " + LibraryPath().string() + ": ", 0), 0u)
            << text;
        EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
    }
    EXPECT_FALSE(IJLLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Files, NoLibraryTest,
    ::testing::Values(
        NoLibraryCase{
            "TextFile",
            [](const auto& path) {
                // Six bytes are too few for an ELF header, hence the reason "file too short".
                test_support::WriteFile(path, std::vector<std::uint8_t>{'n', 'o', ' ', 'E', 'L', 'F'});
            },
            "file too short"},
        NoLibraryCase{"Fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                      "not a regular file"},
        NoLibraryCase{"Folder", [](const auto& path) { std::filesystem::create_directory(path); },
                      "not a regular file"}),
    [](const ::testing::TestParamInfo<NoLibraryCase>& row) { return std::string(row.param.name); });

// Start-up binds the entry points without calling any of them, and shut-down unloads the library.
// With RTLD_NOLOAD, dlopen returns null only when the library is no longer mapped in the process.
TEST_F(IjlBindingTest, BindsAllSixEntryPointsAndUnloadsAtShutDown) {
    StartUp(TestPlugin("failing_reads"));
    ASSERT_TRUE(IJLLoaded());
    EXPECT_TRUE(UseIJL());
    EXPECT_EQ(Calls("init"), 0);  // bound, not yet called
    IjlUnitShutDown();
    EXPECT_FALSE(IJLLoaded());
    EXPECT_EQ(UsableIjl(), nullptr);
    EXPECT_EQ(::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
}

struct MissingEntryPoint {
    int omitted;  // in lookup order, 1 = ijlInit
    const char* message;
};
void PrintTo(const MissingEntryPoint& row, std::ostream* out) { *out << row.message; }

class MissingEntryPointTest : public IjlTest, public ::testing::WithParamInterface<MissingEntryPoint> {};

// Each test library lacks one entry point. Start-up throws the assertion for that name and leaves
// nothing loaded, and a JPEG unit started afterwards does not use the library.
TEST_P(MissingEntryPointTest, FailsStartUpWithTheAssertionForThatName) {
    OverrideExeFileName((folder_.Path() / "prog").string());
    std::filesystem::copy_file(TestPlugin("missing_" + std::to_string(GetParam().omitted)), LibraryPath());
    try {
        IjlUnitStartUp();
        FAIL() << "bound a library without all entry points";
    } catch (const EAssertionFailed& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    EXPECT_FALSE(IJLLoaded());
    JpegUnitStartUp();
    EXPECT_FALSE(UseIJL());
}

INSTANTIATE_TEST_SUITE_P(
    EachName, MissingEntryPointTest,
    ::testing::Values(MissingEntryPoint{1, "ijlInit=nil (Package\\kvIJL, Zeile 1346)"},
                      MissingEntryPoint{2, "ijlFree=nil (Package\\kvIJL, Zeile 1348)"},
                      MissingEntryPoint{3, "ijlRead=nil (Package\\kvIJL, Zeile 1350)"},
                      MissingEntryPoint{4, "ijlWrite=nil (Package\\kvIJL, Zeile 1352)"},
                      MissingEntryPoint{5, "ijlGetLibVersion=nil (Package\\kvIJL, Zeile 1354)"},
                      MissingEntryPoint{6, "ijlErrorStr=nil (Package\\kvIJL, Zeile 1356)"}));

struct SwitchCase {
    const char* argument;
    bool libraryUsed;
};
void PrintTo(const SwitchCase& row, std::ostream* out) { *out << row.argument; }

class NoIjlSwitchTest : public IjlTest, public ::testing::WithParamInterface<SwitchCase> {};

// Switched off, the library stays loaded but sees no call, neither for decoding nor for encoding.
TEST_P(NoIjlSwitchTest, SwitchedOffTheLibraryIsLoadedButNeverCalled) {
    const auto jpeg = test_support::MakeJpeg(32, 16);
    StartUp(TestPlugin("failing_reads"), {"convert", GetParam().argument});
    EXPECT_TRUE(IJLLoaded());
    EXPECT_EQ(UseIJL(), GetParam().libraryUsed);
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    (void)image.DecodedBitmap();
    TJPEGImage encoder;
    encoder.Assign(test_support::MakeTestPattern(32, 16));
    encoder.Compress();
    // Used, the library sees one decode read and one encode write, and each of those two starts
    // with its own init, hence 2 * expected.
    const int expected = GetParam().libraryUsed ? 1 : 0;
    EXPECT_EQ(Calls("read1"), expected);
    EXPECT_EQ(Calls("write"), expected);
    EXPECT_EQ(Calls("init"), 2 * expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, NoIjlSwitchTest,
                         ::testing::Values(SwitchCase{"-NoIJL", false}, SwitchCase{"/noijl", false},
                                           SwitchCase{"\\NOIJL", false}, SwitchCase{"NoIJL", true},
                                           SwitchCase{"--NoIJL", true}, SwitchCase{"-NoIJLs", true}));

}  // namespace
}  // namespace camvex::ijltest
