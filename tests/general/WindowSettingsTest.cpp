// SPDX-License-Identifier: GPL-3.0-or-later
#include "persisted/WindowSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "ScratchProgramDir.h"
#include "TempDir.h"
#include "base/Paths.h"

namespace camvex {
namespace {

using WindowSettingsFile = test_support::ScratchProgramDir;

// A missing file yields a default-constructed value, and these checks pin the defaults that value
// holds: 10 fps, 90 percent quality and a 30-minute restart pause. Four options start on and two
// off. The settings file sits at a fixed name under the program folder's Cfg folder.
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

// Each key is read from the section named after its type. The UseTimeStamp key is written all in
// lower case and is still found, so key matching ignores case. AutoRestart=2 still counts as true,
// and the quality is given in hexadecimal.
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
    // The stored 0x4B is 4 * 16 + 11 = 75.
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
    // Frame rate 0 rises to 1 and 1000 falls to 100, while pause -5 rises to 0 and 5000 falls to
    // 1000. The text "abc" leaves the frame rate at its default of 10, and an empty pause keeps 0.
    // In-range values such as 50 and 1000 are kept unchanged.
    const Case cases[] = {
        {"0", "-5", 1, 0}, {"1000", "5000", 100, 1000}, {"abc", "", 10, 0}, {"50", "1000", 50, 1000}};
    for (const Case& c : cases) {
        // The same file is rewritten for every case, so no value from an earlier row can leak into
        // the next.
        const auto file = Dir() / "settings.ini";
        test_support::WriteWholeFile(file, std::string("[Integer]\ncamvexAVIForm.FrameRateValue.ScrollBar=") +
                                               c.frameRate +
                                               "\ncamvexAVIForm.CPUPauseValue.ScrollBar=" + c.pause + "\n");
        const auto settings = ReadWindowSettings(file);
        // The streamed text names the row that failed in the test output.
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
    // With nothing stored and the program in /rec/conv, the source becomes the folder above the
    // program's folder, with a trailing slash (/rec/). The destination is then that source plus
    // AVI. A stored source is kept as given, and AVI is appended with exactly one slash whether or
    // not the source ends in one. A stored destination is kept. A program in the root folder
    // leaves the source empty and gives /AVI.
    const Case cases[] = {{"", "", "/rec/conv/camvexAVI", "/rec/", "/rec/AVI"},
                          {"/data/src", "", "/rec/conv/camvexAVI", "/data/src", "/data/src/AVI"},
                          {"/data/src/", "", "/rec/conv/camvexAVI", "/data/src/", "/data/src/AVI"},
                          {"", "/out", "/rec/conv/camvexAVI", "/rec/", "/out"},
                          {"", "", "/camvexAVI", "", "/AVI"}};
    for (const Case& c : cases) {
        PersistedWindowSettings settings;
        settings.sourceDir = c.storedSource;
        settings.destDir = c.storedDest;
        // Only empty fields are filled: the stored values in the rows above come out unchanged.
        FillDirectoryDefaults(settings, c.exe);
        EXPECT_EQ(settings.sourceDir, c.expectedSource) << c.exe;
        EXPECT_EQ(settings.destDir, c.expectedDest) << c.exe;
    }
}

// An installed program (a folder it cannot write) offers the user's folders: home as the source, "AVI"
// in the videos folder that the user's XDG folder list names as the destination.
TEST(WindowDirectoryDefaults, AnInstalledProgramOffersTheUsersFolders) {
    struct Case {
        const char* userDirs;      // the content of user-dirs.dirs; nullptr: no such file
        const char* expectedDest;  // below the home folder
    };
    // Cases: with no list the destination falls back to Videos. $HOME inside the quoted value is
    // replaced by the home folder. Comment lines, leading blanks and a trailing slash are
    // tolerated. A value naming the home folder itself, or a relative path, falls back to Videos.
    // A missing closing quote still takes the text up to the line end.
    const Case cases[] = {
        {nullptr, "/Videos/AVI"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "/Filme/AVI"},
        {"# written by xdg-user-dirs-update\n  XDG_VIDEOS_DIR=\"$HOME/Meine Videos/\"\n",
         "/Meine Videos/AVI"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "/Videos/AVI"},           // switched off: the home folder itself
        {"XDG_VIDEOS_DIR=\"relative/videos\"\n", "/Videos/AVI"},  // not a path the list may hold
        {"XDG_VIDEOS_DIR=\"$HOME/Unclosed\n", "/Unclosed/AVI"},
    };
    // HOME points at a fresh temporary folder so the expected paths are known. XDG_CONFIG_HOME is
    // removed so the list is looked for under HOME/.config.
    const test_support::TempDir home("camvex-home");
    // getenv returns null for an unset variable, so an unset HOME is saved as an empty string for
    // the restore at the end.
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // Declaring the program folder unwritable selects the installed-program branch wherever the
    // tests run. The override is cleared again after the loop.
    OverrideProgramDirWritable(false);
    for (const Case& c : cases) {
        // Removing .config before every row makes the no-file case real even after earlier rows
        // wrote a list.
        std::filesystem::remove_all(home.Path() / ".config");
        if (c.userDirs != nullptr) {
            std::filesystem::create_directories(home.Path() / ".config");
            std::ofstream(home.Path() / ".config" / "user-dirs.dirs") << c.userDirs;
        }
        PersistedWindowSettings settings;
        FillDirectoryDefaults(settings, "/usr/lib/camvex/camvexAVI");
        // Every row expects the home folder with a trailing slash as the source; only the
        // destination depends on the list.
        EXPECT_EQ(settings.sourceDir, home.Path().string() + "/") << (c.userDirs ? c.userDirs : "no file");
        EXPECT_EQ(settings.destDir, home.Path().string() + c.expectedDest)
            << (c.userDirs ? c.userDirs : "no file");
    }
    OverrideProgramDirWritable(std::nullopt);
    ::setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace camvex
