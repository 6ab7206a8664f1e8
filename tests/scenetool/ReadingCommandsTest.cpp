// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that only read (version, info, codecs, plan, verify) leave the program's folder as
// they found it: no settings folder, no unpacked skin, no log files, whatever they are given.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"

namespace camvex {
namespace {

// Every entry below a folder with its size and modification time.
using FolderState = std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>;

FolderState StateOf(const std::filesystem::path& folder) {
    FolderState state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        state[name] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return state;
}

std::string Names(const FolderState& state) {
    std::string names;
    for (const auto& [name, ignored] : state) names += name + "\n";
    return names;
}

struct ReadingCommand {
    const char* name;
    std::vector<std::string> arguments;  // "SCE", "SOURCE", "DEST", "AVI" stand for the fixture's files
};
void PrintTo(const ReadingCommand& row, std::ostream* out) { *out << row.name; }

class ReadingCommandTest : public ::testing::TestWithParam<ReadingCommand> {
protected:
    void SetUp() override {
        // The program in a folder of its own, as a portable copy lies, with its shipped folders.
        std::filesystem::create_directories(programDir / "Skins");
        std::filesystem::create_directories(programDir / "Language");
        std::filesystem::copy_file(test_support::Scenetool(), programDir / "scenetool");

        const std::filesystem::path day = source / "2006-05-04";
        std::filesystem::create_directories(day);
        std::vector<std::vector<std::uint8_t>> jpegs;
        for (int f = 0; f < 3; ++f) jpegs.push_back(test_support::MakeJpeg(64, 48, {}, f));
        test_support::WriteArchive(day / "cam1.sce", test_support::EvenlySpaced(jpegs, 38841.5, 1 / 86400.0));
        // The AVI and its manifest for verify come from the built program, not from the copy.
        const test_support::ProgramOutcome converted = test_support::RunProgram(
            {"convert", source.string(), dest.string(), "--manifest", "--no-realtime"}, temp.Path());
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
    }

    std::string Expand(const std::string& argument) const {
        if (argument == "SCE") return (source / "2006-05-04" / "cam1.sce").string();
        if (argument == "SOURCE") return source.string();
        if (argument == "DEST") return dest.string();
        if (argument == "AVI") return (dest / "2006-05-04" / "cam1.avi").string();
        return argument;
    }

    test_support::TempDir temp;
    std::filesystem::path programDir = temp.Path() / "program";
    std::filesystem::path source = temp.Path() / "rec";
    std::filesystem::path dest = temp.Path() / "avi";
};

TEST_P(ReadingCommandTest, LeavesTheProgramFolderUnchanged) {
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(Expand(argument));
    const FolderState before = StateOf(programDir);
    const FolderState sourceBefore = StateOf(source);
    const test_support::ProgramOutcome outcome =
        test_support::RunProgram(arguments, temp.Path(), programDir / "scenetool");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const FolderState after = StateOf(programDir);
    EXPECT_EQ(Names(after), Names(before));
    EXPECT_TRUE(after == before) << "a file of the program folder changed";
    EXPECT_TRUE(StateOf(source) == sourceBefore) << "the scene folder changed";
}

INSTANTIATE_TEST_SUITE_P(Commands, ReadingCommandTest,
                         ::testing::Values(ReadingCommand{"version", {"version"}},
                                           ReadingCommand{"version_option", {"--version"}},
                                           ReadingCommand{"version_noijl", {"version", "-NoIJL"}},
                                           ReadingCommand{"info", {"info", "--decode", "SCE"}},
                                           ReadingCommand{"codecs", {"codecs", "--json"}},
                                           ReadingCommand{"plan", {"plan", "SOURCE", "DEST", "--no-skip"}},
                                           ReadingCommand{"verify", {"verify", "--source", "SOURCE", "AVI"}},
                                           ReadingCommand{"help", {"convert", "--help"}}),
                         [](const ::testing::TestParamInfo<ReadingCommand>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace camvex
