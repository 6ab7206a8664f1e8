// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion shipped in data/completion/scenetool, run by bash against the built program.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SceneFixtures.h"

namespace camvex {
namespace {

// The macro is a string literal, so it joins with the literal at compile time; the path climbs
// from the test data folder to the shipped completion file.
const std::string kCompletionFile = CAMVEX_TEST_DATA "/../../data/completion/scenetool";

// What bash offers for the words typed so far (the last one being completed).
std::vector<std::string> Offered(const std::vector<std::string>& words) {
    std::string wordList;
    // Each word is single-quoted so that bash keeps an empty word as an element of its own; the
    // empty word being completed becomes ''.
    for (const std::string& word : words) wordList += " '" + word + "'";
    // The built program comes first on PATH, so the completion reaches the fresh build when it
    // calls scenetool. COMP_CWORD points at the last word; {"scenetool", "co"} gives COMP_CWORD=1.
    const std::string script = "PATH='" CAMVEX_BIN_DIR "':$PATH; source '" + kCompletionFile +
                               "'; COMP_WORDS=(" + wordList +
                               "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _scenetool; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const test_support::TempDir folder;
    const test_support::ProgramOutcome outcome =
        test_support::RunProgram({"-c", script}, folder.Path(), "/bin/bash");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
    std::vector<std::string> offered;
    std::istringstream lines(outcome.out);
    // printf with an empty COMPREPLY still prints a single blank line; dropping blank lines turns
    // that into an empty list.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    return offered;
}

struct CompletionCase {
    std::vector<std::string> words;
    std::vector<std::string> offered;
};

void PrintTo(const CompletionCase& row, std::ostream* out) {
    for (const auto& word : row.words) *out << "'" << word << "' ";
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

// Vectors are compared, so the order in which the offers appear matters as well as what is
// offered.
TEST_P(Completion, OffersWhatTheProgramTakes) { EXPECT_EQ(Offered(GetParam().words), GetParam().offered); }

INSTANTIATE_TEST_SUITE_P(
    CommandsAndOptions, Completion,
    ::testing::Values(
        CompletionCase{{"scenetool", "co"}, {"codecs", "convert"}},
        CompletionCase{{"scenetool", "--v"}, {"--version"}},
        CompletionCase{{"scenetool", "help", "f"}, {"frame"}},
        CompletionCase{{"scenetool", "convert", "--c"}, {"--codec", "--cpu-pause"}},
        CompletionCase{{"scenetool", "convert", "--no-"}, {"--no-timestamp", "--no-realtime", "--no-skip"}},
        CompletionCase{{"scenetool", "-Debug", "info", "--"}, {"--json", "--decode", "--help"}},
        CompletionCase{{"scenetool", "convert", "--fps", ""}, {}},  // a number: nothing to offer
        CompletionCase{{"scenetool", "export", "--m"}, {"--mask", "--mask-style", "--max-gap", "--manifest"}},
        CompletionCase{{"scenetool", "export", "--mask-style", ""}, {"fill", "pixelate"}},
        CompletionCase{{"scenetool", "export", "--from", ""}, {}},           // a time: nothing to offer
        CompletionCase{{"scenetool", "make", "x.sce", "--fps", "1"}, {}}));  // after an option with a value

TEST(CompletionOfCodecs, OffersTheShortNamesOfScenetoolCodecs) {
    const test_support::TempDir folder;
    const std::string json = test_support::RunProgram({"codecs", "--json"}, folder.Path()).out;
    std::vector<std::string> names;
    const std::string key = "\"name\": \"";
    // Searching again from at + 1 moves past the match just found; each name runs from the end of
    // the key up to the next quote.
    for (auto at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const auto start = at + key.size();
        names.push_back(json.substr(start, json.find('"', start) - start));
    }
    ASSERT_FALSE(names.empty());
    // The completion must offer the program's own codec names in the order that codecs --json
    // lists them.
    EXPECT_EQ(Offered({"scenetool", "convert", "--codec", ""}), names);
    // A full name typed as the current word must still complete to itself first.
    EXPECT_EQ(Offered({"scenetool", "convert", "--codec", names.front()}).front(), names.front());
}

}  // namespace
}  // namespace camvex
