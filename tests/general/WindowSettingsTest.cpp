// SPDX-License-Identifier: GPL-3.0-or-later
#include "general/WindowSettings.h"

#include <gtest/gtest.h>

#include "ScratchProgramDir.h"

namespace camvex {
namespace {

using WindowSettingsFile = test_support::ScratchProgramDir;

TEST_F(WindowSettingsFile, NothingStoredGivesTheWindowsInitialValues) {
    const PersistedWindowSettings settings = ReadWindowSettings(Dir() / "missing.ini");
    EXPECT_EQ(settings, PersistedWindowSettings{});
    EXPECT_EQ(settings.frameRateFps, 10);
    EXPECT_EQ(settings.qualityPercent, 90);
    EXPECT_EQ(settings.restartPauseMinutes, 30);
    EXPECT_TRUE(settings.skipExisting && settings.useTimeStamp && settings.realtime && settings.preview);
    EXPECT_FALSE(settings.oneAviPerDay || settings.autoRestart);
    EXPECT_EQ(WindowSettingsFileName(), Dir() / "Cfg" / "camvexAVI.ini");
}

TEST_F(WindowSettingsFile, ReadsEveryStoredValue) {
    const auto file = Dir() / "Cfg" / "camvexAVI.ini";
    test_support::WriteWholeFile(file,
                                 "[String]\n"
                                 "camvexAVIForm.SourceDirEdit=/rec/cam1/\n"
                                 "camvexAVIForm.DestDirEdit=/videos\n"
                                 "camvexAVIForm.CodecComboBox=mjpeg [Motion JPEG]\n"
                                 "[Boolean]\n"
                                 "camvexAVIForm.PreviewCheckBox=0\n"
                                 "camvexAVIForm.SkipCheckBox=0\n"
                                 "camvexaviform.usetimestampcheckbox=0\n"
                                 "camvexAVIForm.RealtimeCheckBox=0\n"
                                 "camvexAVIForm.OneAVIPerDayCheckBox=1\n"
                                 "camvexAVIForm.AutoRestartCheckBox=2\n"
                                 "[Integer]\n"
                                 "camvexAVIForm.FrameRateValue.ScrollBar=25\n"
                                 "camvexAVIForm.QualityValue.ScrollBar=0x4B\n"
                                 "camvexAVIForm.CPUPauseValue.ScrollBar=15\n"
                                 "camvexAVIForm.PauseValue.ScrollBar=120\n");
    PersistedWindowSettings expected;
    expected.sourceDir = "/rec/cam1/";
    expected.destDir = "/videos";
    expected.codecText = "mjpeg [Motion JPEG]";
    expected.preview = false;
    expected.skipExisting = false;
    expected.useTimeStamp = false;
    expected.realtime = false;
    expected.oneAviPerDay = true;
    expected.autoRestart = true;
    expected.frameRateFps = 25;
    expected.qualityPercent = 75;
    expected.cpuPauseMs = 15;
    expected.restartPauseMinutes = 120;
    EXPECT_EQ(ReadWindowSettings(file), expected);
}

TEST_F(WindowSettingsFile, PositionsOutsideTheSliderRangeAreClampedAndNonNumbersIgnored) {
    struct Case {
        const char* frameRate;
        const char* pause;
        std::int32_t expectedFps;
        std::int32_t expectedPauseMs;
    };
    const Case cases[] = {
        {"0", "-5", 1, 0}, {"1000", "5000", 100, 1000}, {"abc", "", 10, 0}, {"50", "1000", 50, 1000}};
    for (const Case& c : cases) {
        const auto file = Dir() / "settings.ini";
        test_support::WriteWholeFile(file, std::string("[Integer]\ncamvexAVIForm.FrameRateValue.ScrollBar=") +
                                               c.frameRate +
                                               "\ncamvexAVIForm.CPUPauseValue.ScrollBar=" + c.pause + "\n");
        const auto settings = ReadWindowSettings(file);
        EXPECT_EQ(settings.frameRateFps, c.expectedFps) << c.frameRate;
        EXPECT_EQ(settings.cpuPauseMs, c.expectedPauseMs) << c.pause;
    }
}

TEST(WindowDirectoryDefaults, FollowTheProgramFolder) {
    struct Case {
        const char* storedSource;
        const char* storedDest;
        const char* exe;
        const char* expectedSource;
        const char* expectedDest;
    };
    const Case cases[] = {{"", "", "/rec/conv/camvexAVI", "/rec/", "/rec/AVI"},
                          {"/data/src", "", "/rec/conv/camvexAVI", "/data/src", "/data/src/AVI"},
                          {"/data/src/", "", "/rec/conv/camvexAVI", "/data/src/", "/data/src/AVI"},
                          {"", "/out", "/rec/conv/camvexAVI", "/rec/", "/out"},
                          {"", "", "/camvexAVI", "", "/AVI"}};
    for (const Case& c : cases) {
        PersistedWindowSettings settings;
        settings.sourceDir = c.storedSource;
        settings.destDir = c.storedDest;
        FillDirectoryDefaults(settings, c.exe);
        EXPECT_EQ(settings.sourceDir, c.expectedSource) << c.exe;
        EXPECT_EQ(settings.destDir, c.expectedDest) << c.exe;
    }
}

}  // namespace
}  // namespace camvex
