// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool convert end to end: generated trees in, AVI files read back with ffprobe.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <thread>

#include "ConvertFixture.h"

namespace camvex {
namespace {

using namespace conversiontest;

using test_support::Process;
using test_support::ReadText;
using test_support::Spawn;
using test_support::Wait;

class ConvertCommandTest : public ConvertFixture {};

TEST_F(ConvertCommandTest, WritesOneAviPerFileWithEveryRepetition) {
    Archive("/2006-05-04/cam1.sce", Frames(3, kGap));
    Archive("/2006-05-04/back.sce",
            {PictureRecipe{kGap}, PictureRecipe{-kGap}, PictureRecipe{kGap}});  // time goes back
    Archive("/cam2.sce", {PictureRecipe{kGap, 64, 48, true}, PictureRecipe{kGap, 64, 48, true}});  // gray
    Archive("/empty/none.sce", {});
    const Result result = Convert({"--fps", "2", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ProbeAvi(Dest() / "2006-05-04/cam1.avi").frames, FileWrites(3));
    // The frame after the step back is written once: every recorded frame is in the video.
    EXPECT_EQ(ProbeAvi(Dest() / "2006-05-04/back.avi").frames, kWritesPerGap + 1 + 1);
    EXPECT_EQ(ProbeAvi(Dest() / "cam2.avi").frames, kWritesPerGap + 1);
    EXPECT_FALSE(std::filesystem::exists(Dest() / "empty/none.avi"));
    EXPECT_EQ(result.json["files"].toInt(), 4);
    EXPECT_EQ(result.json["converted"].toInt(), 3);
    EXPECT_EQ(result.json["no_frames"].toInt(), 1);
    EXPECT_EQ(result.json["frames_written"].toInt(), FileWrites(3) + (kWritesPerGap + 2) + FileWrites(2));
    EXPECT_FALSE(result.json["cancelled"].toBool());
    EXPECT_EQ(result.json["outputs"].toArray().size(), 3);
    EXPECT_GT(result.json["dest_bytes"].toInteger(), 0);
    EXPECT_GT(result.json["source_bytes"].toInteger(), 0);

    // A second run finds every per-file AVI and skips those files; the empty one has none.
    const Result again = Convert({"--json"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.json["skipped"].toInt(), 3);
    EXPECT_EQ(again.json["converted"].toInt(), 0);
    EXPECT_EQ(again.json["no_frames"].toInt(), 1);
}

TEST_F(ConvertCommandTest, OneAviPerDayAndNoRealtime) {
    Archive("/2006-05-04/cam1.sce", Frames(3, kGap));
    Archive("/2006-05-04/cam3.sce", Frames(2, kGap));
    Archive("/cam2.sce", Frames(2, kGap));
    const Result result = Convert({"--one-avi-per-day", "--no-realtime", "--codec", "MJPG"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ProbeAvi(Dest() / "2006-05-04.avi").frames, 5);
    // The archive directly in the source folder: its AVI is named after the source folder and lies
    // inside the destination; nothing is written beside it.
    EXPECT_EQ(ProbeAvi(Dest() / "rec.avi").frames, 2);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "avi.avi"));
    EXPECT_NE(result.out.find("converted"), std::string::npos);
}

// A scheduled job converts as the user set things up in the window: folders, codec and switches come
// from the window program's configuration file beside the programs; explicit options still win.
TEST_F(ConvertCommandTest, WindowSettingsComeFromTheWindowsConfigurationFile) {
    Archive("/2006-05-04/cam1.sce", Frames(3, kGap));
    const std::filesystem::path programDir = temp.Path() / "programs";
    std::filesystem::create_directories(programDir / "Cfg");
    std::filesystem::copy_file(std::filesystem::path(CAMVEX_BIN_DIR) / "scenetool", programDir / "scenetool");
    std::ofstream(programDir / "Cfg" / "camvexAVI.ini")
        << "[String]\ncamvexAVIForm.SourceDirEdit=" << Source().string()
        << "\ncamvexAVIForm.DestDirEdit=" << Dest().string()
        << "\ncamvexAVIForm.CodecComboBox=" << TestCompressor()->DisplayText()
        << "\n[Boolean]\ncamvexAVIForm.OneAVIPerDayCheckBox=1\ncamvexAVIForm.RealtimeCheckBox=1\n"
        << "[Integer]\ncamvexAVIForm.FrameRateValue.ScrollBar=2\n";

    const Result realtime = Run({"convert", "--window-settings", "--json"}, programDir / "scenetool");
    ASSERT_EQ(realtime.exitCode, 0) << realtime.err;
    EXPECT_EQ(ProbeAvi(Dest() / "2006-05-04.avi").frames, FileWrites(3));  // 2 fps from the file

    const Result overridden = Run({"convert", "--window-settings", "--no-realtime", "--no-skip", "--json"},
                                  programDir / "scenetool");
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
    EXPECT_EQ(ProbeAvi(Dest() / "2006-05-04.avi").frames, 3);

    // Without the option, the folders are still required.
    EXPECT_EQ(Run({"convert", "--json"}, programDir / "scenetool").exitCode, 2);
}

TEST_F(ConvertCommandTest, AFailureGoesToStderrAsTwoLinesAndExitsWithOne) {
    Archive("/a.sce", Frames(2, kGap));
    Archive("/b.sce", {PictureRecipe{std::numeric_limits<double>::quiet_NaN()}, PictureRecipe{kGap}});
    Archive("/c.sce", Frames(2, kGap));
    // One job: the run stops at the failure, before c (several workers may have completed c already).
    const Result result = Convert({"--fps", "2", "--json", "--jobs", "1"});
    EXPECT_EQ(result.exitCode, 1);
    const std::string source = (Source() / "b.sce").string();
    const auto at = result.err.find(source + "\nFrame 0: ");
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_TRUE(result.json["cancelled"].toBool());
    ASSERT_EQ(result.json["failures"].toArray().size(), 1);
    EXPECT_EQ(result.json["failures"][0]["source"].toString().toStdString(), source);
    EXPECT_FALSE(std::filesystem::exists(Dest() / "c.avi"));

    const Result goingOn = Convert({"--fps", "2", "--json", "--keep-going", "--no-skip"});
    EXPECT_EQ(goingOn.exitCode, 1);
    EXPECT_FALSE(goingOn.json["cancelled"].toBool());
    EXPECT_EQ(goingOn.json["converted"].toInt(), 2);
    EXPECT_EQ(ProbeAvi(Dest() / "c.avi").frames, kWritesPerGap + 1);
}

TEST_F(ConvertCommandTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--fps", "0"},
        {"--fps", "101"},
        {"--quality", "x"},
        {"--cpu-pause", "1001"},
        {"--restart-minutes", "0"},
        {"--bogus"},
        {"--codec", "no-such-codec"},
        {"--fps"},
        {"--keyframe-interval", "0"},
    };
    for (const auto& options : cases) EXPECT_EQ(Convert(options).exitCode, 2) << options[0];
    const Process missing =
        Spawn({"convert", (temp.Path() / "missing").string(), Dest().string()}, temp.Path());
    EXPECT_EQ(Wait(missing), 2);
    const Process oneFolder = Spawn({"convert", Source().string()}, temp.Path());
    EXPECT_EQ(Wait(oneFolder), 2);
}

// Inter codecs put a key frame a second into the stream unless told otherwise, and the bitstream
// itself carries the AVI's frame rate (read back from the stream copied out of the AVI).
TEST_F(ConvertCommandTest, KeyFramesComeOnceASecondUnlessAskedOtherwise) {
    {
        const std::vector<std::uint8_t> jpeg = MakeJpeg(64, 48, 10);  // one scene: no scene cuts
        std::vector<test_support::FrameRecipe> frames;
        for (int k = 0; k < 25; ++k)
            frames.push_back({jpeg, StartTime() + k * 0.1 * kSecond, k == 0 ? 0.0 : 0.1 * kSecond});
        test_support::WriteArchive(Source() / "cam.sce", frames);
    }
    const struct {
        std::vector<std::string> options;
        std::string expectedKeys;
    } cases[] = {
        {{}, "0,10,20"},
        {{"--keyframe-interval", "4"}, "0,4,8,12,16,20,24"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = {"--codec", "libx264", "--fps", "10", "--no-skip"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Result result = Convert(options);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string avi = (Dest() / "cam.avi").string();
        const std::string raw = (temp.Path() / "cam.h264").string();
        ASSERT_EQ(
            test_support::RunTool("ffmpeg", {"-v", "error", "-y", "-i", avi, "-c", "copy", "-f", "h264", raw})
                .exitCode,
            0);
        EXPECT_EQ(test_support::RunTool("ffprobe", {"-v", "error", "-show_entries", "stream=r_frame_rate",
                                                    "-of", "csv=p=0", raw})
                      .out,
                  "10/1\n");
        const std::string keys = test_support::RunTool("ffprobe", {"-v", "error", "-show_entries",
                                                                   "packet=flags", "-of", "csv=p=0", raw})
                                     .out;
        std::string keyFrames;
        int frame = 0;
        for (std::size_t at = 0; at < keys.size(); at = keys.find('\n', at) + 1, ++frame) {
            if (keys[at] == 'K') {
                if (!keyFrames.empty()) keyFrames += ',';
                keyFrames += std::to_string(frame);
            }
            if (keys.find('\n', at) == std::string::npos) break;
        }
        EXPECT_EQ(frame, 25);
        EXPECT_EQ(keyFrames, c.expectedKeys);
    }
}

TEST_F(ConvertCommandTest, InterruptCancelsDeletesTheCurrentFileAndExitsWith130) {
    Archive("/a.sce", Frames(1));
    Archive("/b.sce", {PictureRecipe{1.0 / 24.0}, PictureRecipe{kGap}});  // an hour: 36 000 writes at 10 fps
    const Process process = Spawn(
        {"convert", Source().string(), Dest().string(), "--json", "--restart-minutes", "5"}, temp.Path());
    // Wait until the long file is being written and the short one is done (with several jobs it need
    // not be done first), then press Ctrl+C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool writing = false;
    while (!(writing && std::filesystem::exists(Dest() / "a.avi")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Dest(), error)) {
            if (entry.path().filename().string().find("b.avi") != std::string::npos) writing = true;
        }
    }
    EXPECT_TRUE(writing);
    kill(process.pid, SIGINT);
    EXPECT_EQ(Wait(process), 130);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Dest()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, (std::vector<std::string>{"a.avi"}));
    const std::string out = ReadText(process.out);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_TRUE(json["cancelled"].toBool()) << out;
    EXPECT_LT(json["frames_written"].toInt(), 36000);
}

TEST_F(ConvertCommandTest, RestartWaitsForTheNextRunUntilInterrupted) {
    Archive("/a.sce", Frames(1));
    const Process process =
        Spawn({"convert", Source().string(), Dest().string(), "--restart-minutes", "1"}, temp.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadText(process.out).find("next run in 1 min") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(process.pid, SIGINT);
    EXPECT_EQ(Wait(process), 130);
    const std::string out = ReadText(process.out);
    EXPECT_NE(out.find("next run in 1 min"), std::string::npos) << out;
    EXPECT_NE(out.find("converted 1"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(Dest() / "a.avi"));
}

}  // namespace
}  // namespace camvex
