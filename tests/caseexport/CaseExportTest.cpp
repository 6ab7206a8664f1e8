// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool export as a user runs it: two cameras around midnight, one with two day folders at one
// picture a second, the other starting late, faster, with a backward clock step and a gap. Every
// recorded picture is a flat gray whose level names it, so the clips say by their pixels which
// picture each of their frames shows.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "base/DateTime.h"
#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

constexpr int kSide = 96;
constexpr int kFps = 5;
constexpr int kSlots = 31;        // 6 s at 5 fps, both ends included
constexpr int kNoRecording = -1;  // a slot showing "no recording"
constexpr int kNoRecordingLevel = 0x18;

int LevelOf(int identity) { return 40 + identity * 6; }

std::vector<std::uint8_t> FlatJpeg(int identity) {
    Bitmap bitmap(kSide, kSide, PixelFormat::Bgr24);
    for (int y = 0; y < kSide; ++y)
        std::fill(bitmap.Row(y), bitmap.Row(y) + 3 * kSide, static_cast<std::uint8_t>(LevelOf(identity)));
    TJPEGImage image;
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

// 2006-05-04 23:59:58 plus `seconds`.
double WindowTime(double seconds) { return EncodeDateTime({2006, 5, 4, 23, 59, 58, 0}) + seconds / 86400.0; }

// Pictures at these times (seconds from the window's start), the first named by `firstIdentity`.
std::vector<test_support::FrameRecipe> Recording(const std::vector<double>& seconds, int firstIdentity) {
    std::vector<test_support::FrameRecipe> frames;
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const double interval = i == 0 ? 0.0 : (seconds[i] - seconds[i - 1]) / 86400.0;
        frames.push_back({FlatJpeg(firstIdentity + static_cast<int>(i)), WindowTime(seconds[i]), interval});
    }
    return frames;
}

// The gray level at (x, y) of every frame of an AVI, decoded by ffmpeg.
std::vector<int> LevelsAt(const std::filesystem::path& avi, int x, int y) {
    const test_support::TempDir folder("camvex-case-frames");
    const std::filesystem::path raw = folder.Path() / "frames.gray";
    const auto outcome = test_support::RunTool(
        "ffmpeg", {"-v", "error", "-i", avi.string(), "-f", "rawvideo", "-pix_fmt", "gray", raw.string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::uint8_t> bytes = test_support::ReadFile(raw);
    std::vector<int> levels;
    for (std::size_t at = 0; at + kSide * kSide <= bytes.size(); at += kSide * kSide)
        levels.push_back(bytes[at + static_cast<std::size_t>(y * kSide + x)]);
    return levels;
}

std::string Probe(const std::filesystem::path& avi) {
    return test_support::RunTool(
               "ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                           "stream=nb_read_frames,width,height,r_frame_rate", "-of", "csv=p=0", avi.string()})
        .out;
}

class CaseExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // camA: a picture a second, its day split at midnight into two archives of two day folders.
        test_support::WriteArchive(Source() / "2006-05-04/camA_235955.sce", Recording({-3, -2, -1, 0, 1}, 0));
        test_support::WriteArchive(Source() / "2006-05-05/camA_000000.sce", Recording({2, 3, 4, 5, 6, 7}, 5));
        // camB: starts 1 s into the window at 2 pictures a second; its clock steps back 0.2 s at
        // midnight; then nothing for 2.7 s; its last picture lies after the window.
        test_support::WriteArchive(Source() / "2006-05-04/camB_235959.sce",
                                   Recording({1.0, 1.5, 2.0, 1.8, 2.3, 5.0, 5.5, 6.5}, 20));
        // A camera that recorded only before the window.
        test_support::WriteArchive(Source() / "2006-05-04/camC_230000.sce", Recording({-3600, -3599}, 28));
    }

    [[nodiscard]] std::filesystem::path Source() const { return temp.Path() / "rec"; }
    [[nodiscard]] std::filesystem::path Case() const { return temp.Path() / "case"; }

    test_support::ProgramOutcome Export(std::vector<std::string> options) const {
        std::vector<std::string> arguments = {"export",
                                              Source().string(),
                                              Case().string(),
                                              "--from",
                                              "2006-05-04T23:59:58",
                                              "--to",
                                              "2006-05-05T00:00:04",
                                              "--fps",
                                              std::to_string(kFps),
                                              "--max-gap",
                                              "2"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return test_support::RunProgram(arguments, temp.Path());
    }

    test_support::TempDir temp{"camvex-case"};
};

// What each of the 31 slots shows, by identity: each identity from its first slot on (in slot order).
std::vector<int> Expected(const std::vector<std::pair<int, int>>& firstSlotOfIdentity) {
    std::vector<int> shown(kSlots, kNoRecording);
    for (const auto& [identity, first] : firstSlotOfIdentity)
        for (int slot = first; slot < kSlots; ++slot) shown[static_cast<std::size_t>(slot)] = identity;
    return shown;
}

void ExpectShows(const std::filesystem::path& avi, const std::vector<int>& identities) {
    const std::vector<int> levels = LevelsAt(avi, 20, 60);
    ASSERT_EQ(levels.size(), identities.size()) << avi;
    for (std::size_t slot = 0; slot < levels.size(); ++slot) {
        const int expected = identities[slot] == kNoRecording ? kNoRecordingLevel : LevelOf(identities[slot]);
        EXPECT_NEAR(levels[slot], expected, 3) << avi.filename() << " slot " << slot;
    }
}

TEST_F(CaseExportTest, EveryCameraGetsAClipOfTheWindowToTheFrame) {
    const auto outcome = Export({"--codec", "mjpeg", "--json"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
    ASSERT_EQ(summary["cameras"].toArray().size(), 2) << outcome.out;  // camC recorded before the window only

    // camA: identities 3..9 captured at 0..6 s, each from its slot on (5 slots a second).
    std::vector<int> camA = Expected({{3, 0}, {4, 5}, {5, 10}, {6, 15}, {7, 20}, {8, 25}, {9, 30}});
    ExpectShows(Case() / "camA.avi", camA);
    // camB in capture order: 20 @1.0 (slot 5), 21 @1.5 (8), 23 @1.8 (9), 22 @2.0 (10), 24 @2.3 (12), then
    // a 2.7 s gap beyond --max-gap 2, 25 @5.0 (25), 26 @5.5 (28) standing on since 27 follows within 1 s.
    std::vector<int> camB = Expected({{20, 5}, {21, 8}, {23, 9}, {22, 10}, {24, 12}, {25, 25}, {26, 28}});
    for (int slot = 0; slot < 5; ++slot) camB[static_cast<std::size_t>(slot)] = kNoRecording;
    for (int slot = 13; slot < 25; ++slot) camB[static_cast<std::size_t>(slot)] = kNoRecording;
    ExpectShows(Case() / "camB.avi", camB);

    // Independent reader: the same number of frames and rate in both, so the same duration.
    for (const char* avi : {"camA.avi", "camB.avi"}) {
        EXPECT_EQ(Probe(Case() / avi), "96,96,5/1," + std::to_string(kSlots) + "\n") << avi;
        // And a second one: GStreamer plays every frame through to the end.
        const auto played = test_support::RunTool(
            "gst-launch-1.0", {"-q", "filesrc", "location=" + (Case() / avi).string(), "!", "avidemux", "!",
                               "jpegdec", "!", "fakesink", "sync=false"});
        EXPECT_EQ(played.exitCode, 0) << avi << played.out << played.err;
    }
    const QJsonObject camBSummary = summary["cameras"].toArray()[1].toObject();
    EXPECT_EQ(camBSummary["frames_recorded"].toInt(), 7);
    EXPECT_EQ(camBSummary["no_recording_frames"].toInt(), 17);

    const std::string contents = test_support::ReadText(Case() / "CONTENTS.txt");
    EXPECT_NE(contents.find("  Camera: camB\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("Frames recorded in the window: 7"), std::string::npos) << contents;
    EXPECT_NE(contents.find("Frames written: 31 (17 of them \"no recording\")"), std::string::npos)
        << contents;
}

TEST_F(CaseExportTest, WithoutRealTimeEachRecordedPictureIsWrittenOnceInCaptureOrder) {
    const auto outcome = Export({"--codec", "mjpeg", "--no-realtime", "--only", "camB"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    ExpectShows(Case() / "camB.avi", {20, 21, 23, 22, 24, 25, 26});
    EXPECT_FALSE(std::filesystem::exists(Case() / "camA.avi"));
}

TEST_F(CaseExportTest, MasksHideTheirRectangleAndKeepEveryOtherBlockOfTheCamera) {
    const auto outcome = Export({"--codec", "mjpeg-source", "--manifest", "--only", "cam*", "--mask",
                                 "48,32,48,48@camA", "--mask", "0,0,1,1@nothing"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // Inside the mask the fill, outside it the recording; camB has no mask.
    for (const int level : LevelsAt(Case() / "camA.avi", 70, 60)) EXPECT_NEAR(level, 0x20, 3);
    ExpectShows(Case() / "camA.avi", Expected({{3, 0}, {4, 5}, {5, 10}, {6, 15}, {7, 20}, {8, 25}, {9, 30}}));
    for (const int level : LevelsAt(Case() / "camB.avi", 70, 60)) EXPECT_NE(level, 0x20);

    // verify checks every kept block bit for bit against the recording.
    const auto verified = test_support::RunProgram(
        {"verify", (Case() / "camA.avi").string(), (Case() / "camB.avi").string()}, temp.Path());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    const std::string contents = test_support::ReadText(Case() / "CONTENTS.txt");
    EXPECT_NE(contents.find("Masks: 48,32,48,48@camA (fill)"), std::string::npos) << contents;
    EXPECT_NE(contents.find("scenetool verify --source"), std::string::npos) << contents;

    // verify recomputes the masked blocks from the mask options in the manifest: a manifest whose
    // mask was changed afterwards (another rectangle, another style, or no mask) fails.
    const std::filesystem::path manifest = Case() / "camA.avi.manifest.json";
    const std::string original = test_support::ReadText(manifest);
    const std::pair<const char*, const char*> changes[] = {
        {"\"masks\": [[48,32,48,48]]", "\"masks\": [[48,32,40,48]]"},
        {"\"mask_style\": \"fill\"", "\"mask_style\": \"pixelate\""},
        {"\"masks\": [[48,32,48,48]]", "\"masks\": []"},
    };
    for (const auto& [from, to] : changes) {
        std::string text = original;
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::string(from).size(), to);
        std::ofstream(manifest, std::ios::trunc) << text;
        const auto changed =
            test_support::RunProgram({"verify", (Case() / "camA.avi").string()}, temp.Path());
        EXPECT_EQ(changed.exitCode, 1) << to;
        EXPECT_NE(changed.out.find("masked frame"), std::string::npos) << changed.out;
    }
}

// A signed case folder: every clip's manifest carries a signature the standard tool and verify
// accept, and a second run finds the folder, signatures included, up to date.
TEST_F(CaseExportTest, SignedClipsPassTheStandardToolAndVerify) {
    const std::filesystem::path key = temp.Path() / "key";
    ASSERT_EQ(
        std::system(("ssh-keygen -q -t ed25519 -N '' -C rec -f '" + key.string() + "' </dev/null").c_str()),
        0);
    const std::filesystem::path allowed = temp.Path() / "allowed_signers";
    std::ofstream(allowed) << "investigator@example.org " << test_support::ReadText(temp.Path() / "key.pub");
    const auto outcome = Export({"--codec", "mjpeg-source", "--sign", key.string(), "--only", "camA"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string manifest = (Case() / "camA.avi.manifest.json").string();
    ASSERT_TRUE(std::filesystem::exists(manifest + ".sig"));
    EXPECT_EQ(std::system(("ssh-keygen -Y verify -f '" + allowed.string() +
                           "' -I investigator@example.org -n camvex-manifest -s '" + manifest + ".sig' < '" +
                           manifest + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto verified = test_support::RunProgram(
        {"verify", "--allowed-signers", allowed.string(), (Case() / "camA.avi").string()}, temp.Path());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("signed by investigator@example.org"), std::string::npos) << verified.out;

    const auto again = Export({"--codec", "mjpeg-source", "--sign", key.string(), "--only", "camA"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("up to date"), std::string::npos) << again.out;

    // A key that cannot sign stops the export before any clip is written.
    std::ofstream(temp.Path() / "not-a-key") << "nothing";
    const auto refused = Export({"--codec", "mjpeg-source", "--sign", (temp.Path() / "not-a-key").string(),
                                 "--only", "camB", "--force"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(Case() / "camB.avi"));
}

TEST_F(CaseExportTest, TheCaseFolderIsWrittenOnceAndHoldsNothingElse) {
    ASSERT_EQ(Export({"--codec", "mjpeg"}).exitCode, 0);
    const auto written = std::filesystem::last_write_time(Case() / "camA.avi");
    const auto again = Export({"--codec", "mjpeg"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("up to date"), std::string::npos) << again.out;
    EXPECT_EQ(std::filesystem::last_write_time(Case() / "camA.avi"), written);

    // Other arguments into the same folder would mix two cases: refused unless --force.
    const auto other = Export({"--codec", "mjpeg", "--only", "camA"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("holds other files"), std::string::npos) << other.err;
    std::ofstream(Case() / "notes.txt") << "mine";
    EXPECT_EQ(Export({"--codec", "mjpeg", "--only", "camA", "--force"}).exitCode, 0);
    EXPECT_EQ(test_support::ReadText(Case() / "notes.txt"), "mine");
    for (const auto& entry : std::filesystem::directory_iterator(Case()))
        EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
}

TEST_F(CaseExportTest, InterruptDeletesTheClipBeingWrittenAndExitsWith130) {
    // An hour's window: 18 000 frames of camA at 5 fps, most of them "no recording".
    const test_support::Process process = test_support::Spawn(
        {"export", Source().string(), Case().string(), "--from", "2006-05-04T23:59:58", "--to",
         "2006-05-05T00:59:58", "--fps", "5", "--codec", "mjpeg", "--only", "camA", "--json"},
        temp.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Case(), error))
            writing = writing || entry.path().filename().string().ends_with(".partial");
    }
    ASSERT_TRUE(writing);
    kill(process.pid, SIGINT);
    EXPECT_EQ(test_support::Wait(process), 130);
    EXPECT_TRUE(std::filesystem::is_empty(Case()));  // no clip, no partial file, no CONTENTS.txt
    const std::string out = test_support::ReadText(process.out);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(out)).object()["cancelled"].toBool())
        << out;
}

TEST_F(CaseExportTest, ListShowsTheCamerasAndTheirSpans) {
    const auto listed = Export({"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "camA\t2006-05-04 23:59:58.000 to 2006-05-05 00:00:04.000\t7 frames\n"
              "camB\t2006-05-04 23:59:59.000 to 2006-05-05 00:00:00.300\t5 frames\n"
              "camB\t2006-05-05 00:00:03.000 to 2006-05-05 00:00:03.500\t2 frames\n");
    EXPECT_FALSE(std::filesystem::exists(Case()));
}

TEST_F(CaseExportTest, BadRequestsAreRefusedBeforeAnythingIsWritten) {
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const std::string source = Source().string();
    const std::string out = Case().string();
    const Row rows[] = {
        {{"export", source, out, "--from", "2006-05-04T23:59:58", "--to", "2006-05-04T23:00:00"},
         2,
         "before"},
        {{"export", source, out, "--from", "yesterday", "--to", "2006-05-04T23:00:00"}, 2, "local time"},
        {{"export", source, out, "--to", "2006-05-04T23:00:00"}, 2, "--from"},
        {{"export", source, out, "--from", "2006-05-04T23:59:58", "--to", "2006-05-05T00:00:04", "--mask",
          "1,2,3"},
         2,
         "X,Y,W,H"},
        {{"export", source, out, "--from", "2006-05-04T23:59:58", "--to", "2006-05-05T00:00:04",
          "--mask-style", "blur"},
         2,
         "fill or pixelate"},
        {{"export", source, out, "--from", "2007-01-01T00:00:00", "--to", "2007-01-01T00:01:00"},
         1,
         "no camera"},
        {{"export", source, out, "--from", "2006-05-04T23:59:58", "--to", "2006-05-05T00:00:04", "--only",
          "camZ"},
         1,
         "no camera"},
    };
    for (const Row& row : rows) {
        const auto outcome = test_support::RunProgram(row.arguments, temp.Path());
        EXPECT_EQ(outcome.exitCode, row.exitCode) << row.message;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Case()));
}

}  // namespace
}  // namespace camvex
