// SPDX-License-Identifier: GPL-3.0-or-later
// Replays every input a fuzz target ever found a fault with (tests/data/fuzz-regressions/<target>/)
// through the same harness the fuzzer runs. Under the sanitizer build a regression shows as a report;
// in every build it must finish and leave the program usable.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "harness/FuzzHarness.h"
#include "harness/SourceJpegFuzz.h"

namespace camvex {
namespace {

const std::map<std::string, std::function<void(std::span<const std::uint8_t>)>> kHarnesses = {
    {"scene_archive_fuzzer", [](auto input) { fuzz::RunSceneArchiveInput(input, fuzz::WorkBound::Full); }},
    {"jpeg_fuzzer", [](auto input) { fuzz::RunJpegInput(input, fuzz::WorkBound::Full); }},
    {"ini_fuzzer", fuzz::RunIniInput},
    {"sourcejpeg_fuzzer", fuzz::RunSourceJpegInput},
};

TEST(FuzzRegressions, EveryStoredInputRunsThroughItsHarness) {
    const std::filesystem::path root = std::filesystem::path(CAMVEX_TEST_DATA) / "fuzz-regressions";
    int replayed = 0;
    for (const auto& folder : std::filesystem::directory_iterator(root)) {
        const auto harness = kHarnesses.find(folder.path().filename().string());
        ASSERT_NE(harness, kHarnesses.end()) << "no harness for " << folder.path();
        for (const auto& input : std::filesystem::directory_iterator(folder.path())) {
            SCOPED_TRACE(input.path().string());
            const std::vector<std::uint8_t> bytes = test_support::ReadFile(input.path());
            EXPECT_NO_THROW(harness->second(bytes));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "the regression inputs are missing";
}

}  // namespace
}  // namespace camvex
