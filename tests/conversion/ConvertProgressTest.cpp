// SPDX-License-Identifier: GPL-3.0-or-later
// What scenetool convert shows while it runs: a live progress line on a terminal, plain lines
// per file without one.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <chrono>

#include "ConversionFixtures.h"
#include "ProgramRun.h"
#include "TextMatch.h"

namespace camvex {
namespace {

using namespace conversiontest;

constexpr double kProgressGap = 1.0 / 16384.0;  // 5.27 s: four frames 15.8 s apart in all, 32 writes at 2 fps

class ConvertProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two files, so the whole run's share is more than the current file's.
        WriteArchive(Source() / "2006-05-04" / "cam1.sce", Frames(4, kProgressGap));
        WriteArchive(Source() / "2006-05-04" / "cam2.sce", Frames(4, kProgressGap));
    }
    [[nodiscard]] std::filesystem::path Source() const { return temp.Path() / "rec"; }
    [[nodiscard]] std::filesystem::path Dest() const { return temp.Path() / "avi"; }

    TempFolder temp;
};

TEST_F(ConvertProgressTest, OnATerminalOneLineShowsTheWholeRunAndIsClearedBeforeTheSummary) {
    // The pause makes the run last about a second, so the line is drawn several times.
    const auto start = std::chrono::steady_clock::now();
    const test_support::ProgramOutcome outcome = test_support::RunOnTerminal(
        {"convert", Source().string(), Dest().string(), "--fps", "2", "--cpu-pause", "15"}, 100);
    const auto tenthsOfASecond =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count() /
        100;
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out;
    const std::string& screen = outcome.out;

    // Every drawing starts at the line's beginning: "\r[====>   ] 42%  310 fps  ...".
    std::vector<int> percentages;
    std::size_t lastDrawingEnd = 0;
    for (const test_support::TextMatch& match :
         test_support::FindAll(screen, R"(\r\[[=> ]+\] (\d+)%  (\d+) fps  [^\r\n]*)")) {
        percentages.push_back(std::stoi(*match.groups[1]));
        lastDrawingEnd = match.position + match.length;
        EXPECT_LE(match.length, 100u) << "wider than the terminal: " << *match.groups[0];
    }
    ASSERT_GE(percentages.size(), 2u) << screen;
    EXPECT_LE(static_cast<std::int64_t>(percentages.size()), tenthsOfASecond + 1) << "more than ten a second";
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end())) << screen;
    EXPECT_GT(percentages.back(), 50) << screen;  // past the first of the two files
    EXPECT_LE(percentages.back(), 100);
    EXPECT_NE(screen.find("cam2.sce"), std::string::npos) << screen;

    // After the last drawing the line is blanked out and the summary starts at its beginning.
    EXPECT_TRUE(test_support::Contains(screen.substr(lastDrawingEnd), R"(^\r +\rfiles 2, converted 2)"))
        << screen.substr(lastDrawingEnd);
}

// Columns a UTF-8 text takes on the terminal (one per code point).
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST_F(ConvertProgressTest, OnANarrowTerminalALongNameIsShortenedToFit) {
    const std::string longName = "eingang-süd-außen-kamera-mit-einem-sehr-langen-namen-2006-05-04.sce";
    WriteArchive(Source() / "2006-05-04" / longName, Frames(4, kProgressGap));
    constexpr unsigned short kColumns = 72;
    const test_support::ProgramOutcome outcome = test_support::RunOnTerminal(
        {"convert", Source().string(), Dest().string(), "--fps", "2", "--cpu-pause", "10"}, kColumns);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out;
    bool shortenedSeen = false;
    int drawings = 0;
    for (const test_support::TextMatch& match :
         test_support::FindAll(outcome.out, R"(\r(\[[=> ]+\] \d+%  \d+ fps  [^\r\n]*))")) {
        ++drawings;
        const std::string line = *match.groups[1];
        EXPECT_LT(Columns(line), kColumns) << line;
        EXPECT_EQ(QString::fromUtf8(line).toUtf8().toStdString(), line) << "cut inside a character: " << line;
        // The name keeps its beginning and its end, cut at whole characters.
        if (line.find("eingang-s") != std::string::npos && line.find("...") != std::string::npos) {
            shortenedSeen = true;
            EXPECT_NE(line.find("04.sce"), std::string::npos) << line;
        }
    }
    EXPECT_GT(drawings, 0) << outcome.out;
    EXPECT_TRUE(shortenedSeen) << outcome.out;
}

TEST_F(ConvertProgressTest, WithoutATerminalEachFileIsOnePlainLine) {
    const test_support::ProgramOutcome outcome =
        test_support::RunProgram({"convert", Source().string(), Dest().string(), "--fps", "2"}, temp.Path());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string expected = "[1/2] converted " + (Source() / "2006-05-04" / "cam1.sce").string() +
                                 " -> " + (Dest() / "2006-05-04" / "cam1.avi").string() +
                                 " (33 frames written)\n" + "[2/2] converted " +
                                 (Source() / "2006-05-04" / "cam2.sce").string() + " -> " +
                                 (Dest() / "2006-05-04" / "cam2.avi").string() + " (33 frames written)\n" +
                                 "files 2, converted 2, skipped 0, failures 0, frames written 66";
    EXPECT_EQ(outcome.out.rfind(expected, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
}

}  // namespace
}  // namespace camvex
