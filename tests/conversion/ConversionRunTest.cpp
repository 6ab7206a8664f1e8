// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "ConversionFixtures.h"
#include "base/Errors.h"
#include "conversion/ConversionRun.h"
#include "conversion/Overlay.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

using namespace conversiontest;

// 5.2734375 s, exact in binary: at 2 fps the first frame is written 11 times, until the first output
// frame (of half a second) at or after the next capture; the last frame is written once.
constexpr double kGap = 1.0 / 16384.0;
constexpr int kWritesPerGap = 11;

// The writes of a file of `frames` frames kGap apart: the output clock follows the capture clock,
// 10.546875 output frames a gap (the last capture's frame starts at the first output frame at or
// after it), and the last frame once.
int FileWrites(int frames) { return static_cast<int>(std::ceil((frames - 1) * 10.546875)) + 1; }

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.compressor = TestCompressor();
        ASSERT_NE(settings.compressor, nullptr);
        settings.frameRate = 2;
        settings.sourceDir = (temp.Path() / "rec").string();
        settings.destDir = (temp.Path() / "avi").string();
        std::filesystem::create_directories(settings.sourceDir);
    }

    void Archive(const std::string& entry, const std::vector<PictureRecipe>& frames) {
        WriteArchive(temp.Path() / ("rec" + entry), frames);
    }
    [[nodiscard]] std::filesystem::path Out(const std::string& relative) const {
        return temp.Path() / relative;
    }

    RunSummary Run() {
        ConversionRun run(settings, view, canvas, formatter);
        run.ShowPreviewOn(&view);
        current = &run;
        run.Execute(stop.get_token());
        current = nullptr;
        sourceSize = run.SourceSize();
        destSize = run.DestSize();
        return run.Summary();
    }

    // Every file below the destination side of the temporary folder, relative to it.
    [[nodiscard]] std::vector<std::string> AviFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path())) {
            const std::string relative = std::filesystem::relative(entry.path(), temp.Path()).string();
            if (entry.is_regular_file() && !relative.starts_with("rec")) files.push_back(relative);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempFolder temp;
    FakeSettings settings;
    FakeObserver view;
    FakeCanvas canvas;
    FakeTimeFormatter formatter;
    ConversionRun* current = nullptr;
    std::stop_source stop;
    std::int64_t sourceSize = 0;
    std::int64_t destSize = 0;
};

TEST_F(ConversionRunTest, OneAviPerFileMirrorsTheTree) {
    Archive("/2006-05-04/cam1.sce", Frames(3, kGap));
    Archive("/cam2.sce", Frames(2, kGap));
    for (const std::string suffix : {"", "/"}) {
        settings.sourceDir = (temp.Path() / "rec").string() + suffix;
        settings.skipExisting = false;
        const RunSummary summary = Run();
        EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/2006-05-04/cam1.avi", "avi/cam2.avi"}));
        EXPECT_EQ(ProbeAvi(Out("avi/2006-05-04/cam1.avi")).frames, FileWrites(3));
        EXPECT_EQ(ProbeAvi(Out("avi/cam2.avi")).frames, kWritesPerGap + 1);
        EXPECT_EQ(summary.files, 2);
        EXPECT_EQ(summary.converted, 2);
        EXPECT_EQ(summary.framesWritten, FileWrites(3) + FileWrites(2));
        EXPECT_FALSE(summary.cancelled);
        EXPECT_TRUE(view.logLines.empty());
        // A folder's own files come before its subfolders': the day folder's file is the last.
        EXPECT_EQ(view.source, (temp.Path() / "rec/2006-05-04/cam1.sce").string());
        EXPECT_EQ(view.destination, (temp.Path() / "avi/2006-05-04/cam1.avi").string());
        EXPECT_GT(destSize, 0);
        EXPECT_EQ(sourceSize, static_cast<std::int64_t>(
                                  std::filesystem::file_size(temp.Path() / "rec/cam2.sce") +
                                  std::filesystem::file_size(temp.Path() / "rec/2006-05-04/cam1.sce")));
    }
}

TEST_F(ConversionRunTest, OneAviPerDayNamesTheAviAfterTheFolder) {
    Archive("/2006-05-04/cam1.sce", Frames(2, kGap));
    Archive("/2006-05-04/cam3.sce", Frames(3, kGap));
    Archive("/cam2.sce", Frames(1));
    settings.oneAviPerDay = true;
    const RunSummary summary = Run();
    // A file directly in the source folder goes into an AVI named after the source folder, inside
    // the destination: nothing is written beside it.
    EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/2006-05-04.avi", "avi/rec.avi"}));
    EXPECT_EQ(ProbeAvi(Out("avi/2006-05-04.avi")).frames, FileWrites(2) + FileWrites(3));
    EXPECT_EQ(ProbeAvi(Out("avi/rec.avi")).frames, 1);
    EXPECT_EQ(summary.outputs.size(), 2u);
    EXPECT_EQ(summary.converted, 3);
}

TEST_F(ConversionRunTest, AFolderIsOneGroupEvenWhenASubfolderSortsBetweenItsFiles) {
    Archive("/d/a.sce", Frames(2, kGap));
    Archive("/d/b/x.sce", Frames(1));
    Archive("/d/c.sce", Frames(1));
    settings.oneAviPerDay = true;
    Run();
    EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/d.avi", "avi/d/b.avi"}));
    EXPECT_EQ(ProbeAvi(Out("avi/d.avi")).frames, kWritesPerGap + 1 + 1);
    EXPECT_EQ(ProbeAvi(Out("avi/d/b.avi")).frames, 1);
    EXPECT_TRUE(view.logLines.empty());
}

// Each mode tests the AVI it writes: per-file AVIs do not make day mode skip, nor the reverse.
TEST_F(ConversionRunTest, SkipLooksForTheAviOfTheMode) {
    Archive("/day/cam1.sce", Frames(1));
    Archive("/day/cam2.sce", Frames(1));
    std::filesystem::create_directories(Out("avi/day"));
    std::ofstream(Out("avi/day/cam1.avi")) << "earlier";
    settings.oneAviPerDay = true;
    RunSummary summary = Run();
    EXPECT_EQ(summary.skipped, 0);
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(ProbeAvi(Out("avi/day.avi")).frames, 2);
    // Again: the day AVI is newer than every archive of its folder, so nothing is encoded.
    view.outcomes.clear();
    summary = Run();
    EXPECT_EQ(summary.skipped, 2);
    EXPECT_EQ(summary.framesWritten, 0);
    ASSERT_EQ(view.outcomes.size(), 2u);
    EXPECT_EQ(view.outcomes[0].status, FileOutcome::Status::Skipped);
    settings.oneAviPerDay = false;
    summary = Run();
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(sourceSize,
              static_cast<std::int64_t>(std::filesystem::file_size(temp.Path() / "rec/day/cam2.sce")));
    EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/day.avi", "avi/day/cam1.avi", "avi/day/cam2.avi"}));
}

TEST_F(ConversionRunTest, AnArchiveWithoutFramesWritesNoAviButCountsItsSize) {
    Archive("/empty.sce", {});
    const RunSummary summary = Run();
    EXPECT_TRUE(AviFiles().empty());
    EXPECT_EQ(summary.converted, 0);  // said as it is: no frames, no AVI
    EXPECT_EQ(summary.noFrames, 1);
    ASSERT_EQ(view.outcomes.size(), 1u);
    EXPECT_EQ(view.outcomes[0].status, FileOutcome::Status::NoFrames);
    EXPECT_TRUE(view.outcomes[0].destinationPath.empty());
    EXPECT_TRUE(view.logLines.empty());
    // Its frame count is told (for the frame gauge), none of them written.
    EXPECT_EQ(view.progress.frames, 0);
    EXPECT_EQ(view.progress.frame, 0);
    EXPECT_EQ(view.files, 1);
    EXPECT_EQ(view.progress.sourceBytes, sourceSize);
}

TEST_F(ConversionRunTest, AFolderWhoseFirstFileWritesNothingStillGetsItsAvi) {
    Archive("/d/a.sce", {});
    Archive("/d/b.sce", {PictureRecipe{-kGap}, PictureRecipe{kGap}});  // the second frame goes back in time
    Archive("/d/c.sce", Frames(2, kGap));
    settings.oneAviPerDay = true;
    const RunSummary summary = Run();
    EXPECT_TRUE(view.logLines.empty());
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(summary.noFrames, 1);
    EXPECT_EQ(ProbeAvi(Out("avi/d.avi")).frames, 2 + kWritesPerGap + 1);
}

TEST_F(ConversionRunTest, DecreasingTimesStillWriteThatFrameOnce) {
    for (const bool realtime : {true, false}) {
        std::filesystem::remove_all(Out("avi"));
        Archive("/cam.sce", {PictureRecipe{kGap}, PictureRecipe{-kGap}, PictureRecipe{kGap}});
        settings.realtime = realtime;
        const RunSummary summary = Run();
        const int expected = realtime ? kWritesPerGap + 1 + 1 : 3;
        EXPECT_EQ(summary.framesWritten, expected) << realtime;
        EXPECT_EQ(ProbeAvi(Out("avi/cam.avi")).frames, expected) << realtime;
    }
}

TEST_F(ConversionRunTest, WithoutRealtimeEveryFrameIsWrittenOnceWithoutASuffix) {
    Archive("/cam.sce", Frames(3, kGap));
    settings.realtime = false;
    Run();
    EXPECT_EQ(ProbeAvi(Out("avi/cam.avi")).frames, 3);
    EXPECT_EQ(canvas.TimeStamps(), (std::vector<std::string>{"04.05.2006 10:00:00", "04.05.2006 10:00:05",
                                                             "04.05.2006 10:00:10"}));
}

TEST_F(ConversionRunTest, TheWritesOfARepeatedFrameAreCountedInTheTimeStamp) {
    Archive("/cam.sce", Frames(2, kGap));
    settings.useTimeStamp = true;
    Run();
    const std::vector<std::string> stamps = canvas.TimeStamps();
    ASSERT_EQ(stamps.size(), static_cast<std::size_t>(kWritesPerGap + 1));
    EXPECT_EQ(stamps.front(), "04.05.2006 10:00:00 [1/11]");
    EXPECT_EQ(stamps[10], "04.05.2006 10:00:00 [11/11]");
    EXPECT_EQ(stamps[11], "04.05.2006 10:00:05");  // the last frame, written once
    settings.useTimeStamp = false;
    settings.skipExisting = false;
    canvas.texts.clear();
    Run();
    EXPECT_EQ(canvas.texts.size(), 2u * (kWritesPerGap + 1));  // the watermark only
}

struct GapFailure {
    const char* name;
    double gapDays;
    const char* messagePart;
};

TEST_F(ConversionRunTest, AnUnusableGapFailsTheFileAndCancels) {
    const GapFailure cases[] = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "not a finite number"},
        {"infinite", std::numeric_limits<double>::infinity(), "not a finite number"},
        {"too long", 1e9, "more than 2147483647 times"},
    };
    for (const GapFailure& testCase : cases) {
        std::filesystem::remove_all(Out("avi"));
        Archive("/a.sce", Frames(1));
        Archive("/b.sce", {PictureRecipe{kGap}, PictureRecipe{testCase.gapDays}, PictureRecipe{kGap}});
        Archive("/c.sce", Frames(1));
        view.logLines.clear();
        const RunSummary summary = Run();
        ASSERT_EQ(view.logLines.size(), 2u) << testCase.name;
        EXPECT_EQ(view.logLines[0], (temp.Path() / "rec/b.sce").string());
        EXPECT_NE(view.logLines[1].find("Frame 1"), std::string::npos) << view.logLines[1];
        EXPECT_NE(view.logLines[1].find(testCase.messagePart), std::string::npos) << view.logLines[1];
        EXPECT_TRUE(summary.cancelled);
        // The failing file's AVI is deleted; the earlier one stays; the later file is not reached.
        EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/a.avi"})) << testCase.name;
        EXPECT_EQ(view.runsFinished, 1);
        view.runsFinished = 0;
    }
}

TEST_F(ConversionRunTest, CancelDeletesTheCurrentFileOnly) {
    for (const bool perDay : {false, true}) {
        std::filesystem::remove_all(temp.Path());
        std::filesystem::create_directories(settings.sourceDir);
        Archive("/d1/a.sce", Frames(2, kGap));
        Archive("/d2/b.sce", Frames(2, kGap));
        Archive("/d2/c.sce", Frames(3, kGap));
        settings.oneAviPerDay = perDay;
        view.outcomes.clear();
        view.onProgress = [&](const RunProgress&) {
            if (view.source.ends_with("c.sce")) current->CancelConvertActionExecute();
        };
        const RunSummary summary = Run();
        view.onProgress = nullptr;
        EXPECT_TRUE(summary.cancelled);
        EXPECT_TRUE(view.logLines.empty());
        if (perDay) {
            // The folder's AVI goes with the frames of its earlier file; the earlier folder's stays,
            // and the earlier file is not said to be converted.
            EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/d1.avi"}));
            EXPECT_EQ(summary.converted, 1);
            ASSERT_EQ(view.outcomes.size(), 3u);
            EXPECT_EQ(view.outcomes[1].status, FileOutcome::Status::Cancelled);
        } else {
            EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/d1/a.avi", "avi/d2/b.avi"}));
        }
        EXPECT_EQ(summary.outputs.size(), AviFiles().size());
    }
}

TEST_F(ConversionRunTest, ADestinationThatCannotBeCreatedFailsTheFileBeforeAnyFrameWithItsOwnCause) {
    // The AVI's folder cannot be made: the log gives the folder and why, not the "No such file or
    // directory" of the AVI that could not be created in it afterwards.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> block;  // makes the destination unusable
        const char* cause;
        bool needsUnprivileged;  // permissions do not stop root
    };
    const std::vector<Case> cases = {
        {"a file in the way", [](const auto& dest) { std::ofstream(dest) << "a file, not a folder"; },
         "Not a directory", false},
        {"a link to nowhere",
         [](const auto& dest) { std::filesystem::create_symlink("/nowhere/at/all", dest); }, "File exists",
         false},
        {"a read-only folder",
         [](const auto& dest) {
             std::filesystem::create_directories(dest);
             std::filesystem::permissions(
                 dest, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         },
         "Permission denied", true},
    };
    Archive("/day/cam.sce", Frames(3, kGap));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnprivileged && ::geteuid() == 0) continue;
        const auto dest = Out(std::string("blocked-") + std::to_string(&c - cases.data()));
        c.block(dest);
        settings.destDir = dest.string();
        view = {};
        const RunSummary summary = Run();
        ASSERT_EQ(view.logLines.size(), 2u);
        EXPECT_EQ(view.logLines[0], (temp.Path() / "rec/day/cam.sce").string());
        EXPECT_EQ(view.logLines[1], "Cannot create the folder " + (dest / "day").string() + ": " + c.cause);
        EXPECT_TRUE(summary.cancelled);
        EXPECT_EQ(summary.framesWritten, 0);
        // The scratch folder can be removed again.
        if (c.needsUnprivileged)
            std::filesystem::permissions(dest, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
    }
}

// Frame 1 is due FileWrites(3) - 1 - kWritesPerGap times; its first write fails the file, which is
// one failure, logged once (the other writes would only fail the same way).
TEST_F(ConversionRunTest, AFrameTheDecoderRefusesFailsTheFileOnce) {
    test_support::WriteArchive(Out("rec/day/cam.sce"),
                               {{MakeJpeg(64, 48, 10), StartTime(), 0.0},
                                {OversizedJpeg(), StartTime() + kGap, kGap},
                                {MakeJpeg(64, 48, 10), StartTime() + 2 * kGap, kGap},
                                {MakeJpeg(64, 48, 10), StartTime() + 3 * kGap, kGap}});
    const RunSummary summary = Run();
    ASSERT_EQ(view.logLines.size(), 2u);
    EXPECT_EQ(view.logLines[0], Out("rec/day/cam.sce").string());
    EXPECT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.framesWritten, kWritesPerGap);  // frame 0 only; the run ends after frame 1
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(AviFiles().empty());
}

TEST_F(ConversionRunTest, AFrameTheReaderCannotLoadFailsTheFile) {
    Archive("/cam.sce", {PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}, PictureRecipe{kGap}});
    const RunSummary summary = Run();
    ASSERT_EQ(view.logLines.size(), 2u);
    EXPECT_EQ(view.logLines[0], (temp.Path() / "rec/cam.sce").string());
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.framesWritten, kWritesPerGap);
    EXPECT_TRUE(AviFiles().empty());
}

TEST_F(ConversionRunTest, KeepGoingLogsTheFailingFileAndConvertsTheRest) {
    Archive("/a.sce", {PictureRecipe{kGap}, PictureRecipe{kGap, 64, 48, false, true}, PictureRecipe{kGap}});
    Archive("/b.sce", {PictureRecipe{std::numeric_limits<double>::quiet_NaN()}, PictureRecipe{kGap}});
    Archive("/c.sce", Frames(2, kGap));
    settings.keepGoing = true;
    const RunSummary summary = Run();
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.failures.size(), 2u);
    EXPECT_EQ(view.logLines.size(), 4u);  // once per failing file
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(ProbeAvi(Out("avi/c.avi")).frames, kWritesPerGap + 1);
    // A failing file leaves no AVI under its final name (a later run would take it for done).
    EXPECT_EQ(AviFiles(), (std::vector<std::string>{"avi/c.avi"}));
    EXPECT_EQ(summary.outputs, (std::vector<std::string>{Out("avi/c.avi").string()}));
}

// A recording rewritten under the same name while it is converted must not give one AVI of two
// recordings: the file fails, and no AVI is written.
using Rewrite = ArchiveChange;

// As `cp other.sce cam.sce` does: the same file, rewritten from its start, no shorter than before.
void CopyOtherRecordingOver(const std::filesystem::path& dataFile, bool keepTime) {
    const auto other = dataFile.parent_path() / "other" / "cam.sce";
    WriteArchive(other, std::vector<PictureRecipe>(4, PictureRecipe{kGap, 80, 60}));
    const auto time = std::filesystem::last_write_time(dataFile);
    ASSERT_GE(std::filesystem::file_size(other), std::filesystem::file_size(dataFile));
    std::ofstream out(dataFile, std::ios::binary | std::ios::in | std::ios::out);
    out << std::ifstream(other, std::ios::binary).rdbuf();
    out.close();
    if (keepTime) std::filesystem::last_write_time(dataFile, time);
}

class RecordingRewritten : public ConversionRunTest, public ::testing::WithParamInterface<Rewrite> {};

TEST_P(RecordingRewritten, FailsTheFile) {
    Archive("/cam.sce", Frames(4, kGap));
    const auto dataFile = temp.Path() / "rec/cam.sce";
    bool changed = false;
    // After the first frame is written.
    view.onProgress = [&](const RunProgress& progress) {
        if (changed || progress.framesWritten == 0) return;
        GetParam().apply(dataFile);
        changed = true;
    };
    const RunSummary summary = Run();
    ASSERT_EQ(view.logLines.size(), 2u);
    EXPECT_EQ(view.logLines[0], dataFile.string());
    EXPECT_EQ(view.logLines[1], TSceneArchive::kChangedMessage);
    EXPECT_TRUE(AviFiles().empty());
    EXPECT_EQ(summary.converted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RecordingRewritten,
    ::testing::Values(Rewrite{"NewFilesUnderTheSameNames",
                              [](const auto& dataFile) {
                                  const auto other = dataFile.parent_path() / "other" / "cam.sce";
                                  WriteArchive(other, Frames(4, kGap));
                                  std::filesystem::rename(other, dataFile);
                                  std::filesystem::rename(other.parent_path() / "cam.scd",
                                                          dataFile.parent_path() / "cam.scd");
                              }},
                      Rewrite{"AnotherRecordingCopiedOverTheDataFile",
                              [](const auto& dataFile) { CopyOtherRecordingOver(dataFile, false); }},
                      Rewrite{"CopiedOverKeepingTheModificationTime",
                              [](const auto& dataFile) { CopyOtherRecordingOver(dataFile, true); }},
                      Rewrite{"IndexTruncatedInPlace",
                              [](const auto& dataFile) {
                                  std::filesystem::resize_file(dataFile.parent_path() / "cam.scd", 24);
                              }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConversionRunTest, FramesOfAnotherSizeAreScaledToTheFirstFrameOfTheirAvi) {
    Archive("/d/a.sce", Frames(2));
    Archive("/d/b.sce", {PictureRecipe{kGap, 80, 60}, PictureRecipe{kGap, 32, 24, true}});
    settings.oneAviPerDay = true;
    settings.realtime = false;
    Run();
    EXPECT_TRUE(view.logLines.empty());
    const AviFacts facts = ProbeAvi(Out("avi/d.avi"));
    EXPECT_EQ(facts.frames, 4);
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
}

TEST_F(ConversionRunTest, GrayFramesAreWrittenAsColourFrames) {
    Archive("/cam.sce", {PictureRecipe{kGap, 64, 48, true}, PictureRecipe{kGap, 64, 48, true}});
    settings.realtime = false;
    Run();
    EXPECT_TRUE(view.logLines.empty());
    EXPECT_EQ(ProbeAvi(Out("avi/cam.avi")).frames, 2);
}

TEST_F(ConversionRunTest, CancelIsSeenWithinTheRepetitionsOfALongGap) {
    Archive("/cam.sce",
            {PictureRecipe{1.0 / 24.0}, PictureRecipe{kGap}});  // an hour: 36 000 writes at 10 fps
    settings.frameRate = 10;
    // The stop comes from elsewhere (the window's thread) while the first frame is being repeated.
    int reportsWithinTheGap = 0;
    view.onProgress = [&](const RunProgress& progress) {
        if (progress.frame == 0 && progress.framesWritten > 0 && ++reportsWithinTheGap == 1)
            stop.request_stop();
    };
    const RunSummary summary = Run();
    EXPECT_LT(summary.framesWritten, 36000);
    EXPECT_GT(summary.framesWritten, 0);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(AviFiles().empty());
}

TEST_F(ConversionRunTest, WithoutACodecNothingIsTouchedAndNothingIsListed) {
    Archive("/cam.sce", Frames(1));
    settings.compressor = nullptr;
    ConversionRun run(settings, view, canvas, formatter);
    try {
        run.Execute();
        FAIL() << "the run started without a codec";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "No video codec selected");
    }
    EXPECT_EQ(view.files, -1);  // not even listed
    EXPECT_EQ(view.runsFinished, 0);
    EXPECT_FALSE(std::filesystem::exists(Out("avi")));
}

TEST_F(ConversionRunTest, RestartIsArmedAfterEveryEndingWhenWanted) {
    settings.autoRestart = true;
    settings.restartPauseMinutes = 2;
    Run();  // an empty source folder
    EXPECT_EQ(view.restartIntervalMs, 120000);
    EXPECT_EQ(view.files, 0);
    view.restartIntervalMs = -1;
    Archive("/a.sce", Frames(2, kGap));
    view.onProgress = [&](const RunProgress&) { current->CancelConvertActionExecute(); };
    Run();
    EXPECT_EQ(view.restartIntervalMs, 120000);
    settings.autoRestart = false;
    view.restartIntervalMs = -1;
    Run();
    EXPECT_EQ(view.restartIntervalMs, -1);
}

// What the display is told about files that are not converted, and about a file cut short.
TEST_F(ConversionRunTest, ASkippedFileLeavesTheLastAviNamed) {
    Archive("/b.sce", Frames(1));
    Run();
    Archive("/a.sce", Frames(1));
    view = FakeObserver{};
    Run();  // a.sce is converted, b.sce skipped: a.avi stays the AVI shown
    EXPECT_EQ(view.source, (temp.Path() / "rec/b.sce").string());
    EXPECT_EQ(view.destination, (temp.Path() / "avi/a.avi").string());
    EXPECT_EQ(view.outcomes.back().status, FileOutcome::Status::Skipped);
}

TEST_F(ConversionRunTest, EveryFileOfASkippedFolderHasItsTurn) {
    Archive("/d/a.sce", Frames(1));
    Archive("/d/b.sce", Frames(1));
    Archive("/d/c.sce", Frames(1));
    settings.oneAviPerDay = true;
    Run();
    // The per-file AVI of the first file makes day mode skip the whole folder.
    std::filesystem::create_directories(Out("avi/d"));
    std::filesystem::copy_file(Out("avi/d.avi"), Out("avi/d/a.avi"));
    view = FakeObserver{};
    const RunSummary summary = Run();
    EXPECT_EQ(summary.skipped, 3);
    EXPECT_EQ(view.filesStarted, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view.source, (temp.Path() / "rec/d/c.sce").string());
    EXPECT_TRUE(view.destination.empty());
}

TEST_F(ConversionRunTest, AFileCutShortByCancelCountsAsRead) {
    Archive("/cam.sce", Frames(4, kGap));
    view.onProgress = [&](const RunProgress& progress) {
        if (progress.framesWritten > 0) stop.request_stop();
    };
    const RunSummary summary = Run();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_TRUE(AviFiles().empty());
    EXPECT_EQ(sourceSize, static_cast<std::int64_t>(std::filesystem::file_size(Out("rec/cam.sce"))));
    EXPECT_EQ(view.progress.sourceBytes, sourceSize);
}

TEST_F(ConversionRunTest, AStopWhileListingEndsTheRunWithNothingConverted) {
    for (int folder = 0; folder < 20; ++folder)
        Archive("/f" + std::to_string(folder) + "/cam.sce", Frames(1));
    // The observer is told of each folder before it is read; the stop is seen at the next one.
    struct ListingStopper : FakeObserver {
        std::function<void()> after;
        void Listing(const std::string& folder) override {
            FakeObserver::Listing(folder);
            after();
        }
    };
    ListingStopper stopper;
    stopper.after = [&] {
        if (stopper.foldersListed.size() == 3) stop.request_stop();
    };
    ConversionRun run(settings, stopper, canvas, formatter);
    run.Execute(stop.get_token());
    EXPECT_EQ(stopper.foldersListed.size(), 3u);
    EXPECT_EQ(stopper.files, 0);
    EXPECT_TRUE(run.Summary().cancelled);
    EXPECT_EQ(stopper.runsFinished, 1);
    EXPECT_TRUE(AviFiles().empty());
}

}  // namespace
}  // namespace camvex
