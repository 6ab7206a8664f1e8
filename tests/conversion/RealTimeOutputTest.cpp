// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time output end to end on camera-like timing: scene archives stamped to the millisecond as a
// recorder does, converted by the run, the AVI decoded by ffmpeg and every written frame traced
// back to its source frame by its colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "ConversionFixtures.h"
#include "conversion/ConversionRun.h"
#include "conversion/Overlay.h"

namespace camvex {
namespace {

using namespace conversiontest;

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Frame f is one flat colour: its decimal digits in blue, green and red steps of 24 levels.
std::array<int, 3> ColourOf(int frame) {
    return {16 + 24 * (frame % 10), 16 + 24 * (frame / 10 % 10), 16 + 24 * (frame / 100 % 10)};
}

std::vector<std::uint8_t> FlatJpeg(int frame) {
    Bitmap bitmap(kWidth, kHeight, PixelFormat::Bgr24);
    const auto colour = ColourOf(frame);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) bitmap.Row(y)[3 * x + c] = static_cast<std::uint8_t>(colour[c]);
        }
    }
    TJPEGImage image;
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

// The source frame each written frame shows, from the centre pixel's colour; -1 when none fits.
std::vector<int> WrittenSourceFrames(const std::filesystem::path& avi, int sourceFrames) {
    const std::string pixels = avitest::DecodeBgr24(avi);
    const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
    std::vector<int> frames;
    for (std::size_t at = 0; at + frameBytes <= pixels.size(); at += frameBytes) {
        const std::size_t centre = at + (static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
        int found = -1;
        for (int frame = 0; frame < sourceFrames && found < 0; ++frame) {
            const auto colour = ColourOf(frame);
            bool close = true;
            for (int c = 0; c < 3; ++c) {
                close = close && std::abs(static_cast<std::uint8_t>(pixels[centre + c]) - colour[c]) <= 8;
            }
            if (close) found = frame;
        }
        frames.push_back(found);
    }
    return frames;
}

// Milliseconds after the first capture, one per frame, as a camera's clock gives them.
using Clock = std::function<std::vector<int>()>;

std::vector<int> Regular(int frames, int stepMs) {
    std::vector<int> times;
    for (int k = 0; k < frames; ++k) times.push_back(k * stepMs);
    return times;
}

std::vector<int> Jittered(int frames) {
    std::vector<int> times;
    for (int k = 0; k < frames; ++k) times.push_back(100 * k + (k * 37) % 61);  // up to 60 ms late
    return times;
}

// 20 frames, then the clock steps back by 1.2 s (a correction), then 40 more frames.
std::vector<int> BackwardStep() {
    std::vector<int> times = Regular(20, 100);
    for (int k = 0; k < 40; ++k) times.push_back(1900 - 1200 + 100 * k);
    return times;
}

struct TimingCase {
    const char* name;
    int framesPerSecond;
    Clock clock;
    bool fillsTheSpan;  // total writes = ceil(span x fps) + 1; otherwise one write a frame
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class RealTimeOutput : public ::testing::TestWithParam<TimingCase> {
protected:
    void SetUp() override {
        settings.compressor = TestCompressor();
        ASSERT_NE(settings.compressor, nullptr);
        settings.sourceDir = (temp.Path() / "rec").string();
        settings.destDir = (temp.Path() / "avi").string();
    }

    // The index's interval fields are the time since the previous capture times `intervalShare`
    // (a recorder writes 1; others have been seen to write 0 or other numbers).
    void WriteScene(const std::vector<int>& timesMs, const CalendarTime& start, double intervalShare = 1.0) {
        std::vector<test_support::FrameRecipe> frames;
        const double startTime = EncodeDateTime(start);
        double previous = startTime;
        for (std::size_t k = 0; k < timesMs.size(); ++k) {
            const double time = startTime + timesMs[k] / 86'400'000.0;
            frames.push_back(
                {FlatJpeg(static_cast<int>(k)), time, k == 0 ? 0.0 : (time - previous) * intervalShare});
            previous = time;
        }
        test_support::WriteArchive(temp.Path() / "rec" / "cam.sce", frames);
    }

    RunSummary Run() {
        ConversionRun run(settings, view, canvas, formatter);
        run.Execute();
        return run.Summary();
    }

    TempFolder temp;
    FakeSettings settings;
    FakeObserver view;
    FakeCanvas canvas;
    FakeTimeFormatter formatter;
};

TEST_P(RealTimeOutput, EveryFrameInOrderAndTheVideoFollowsTheCaptureClock) {
    const TimingCase& c = GetParam();
    const std::vector<int> times = c.clock();
    const int frames = static_cast<int>(times.size());
    WriteScene(times, {2006, 5, 4, 10, 0, 0, 0});
    settings.frameRate = c.framesPerSecond;
    const RunSummary summary = Run();
    ASSERT_TRUE(view.logLines.empty()) << view.logLines.front();

    const std::vector<int> written = WrittenSourceFrames(temp.Path() / "avi" / "cam.avi", frames);
    ASSERT_EQ(static_cast<std::int64_t>(written.size()), summary.framesWritten);
    // Runs of one source frame each, in the order recorded, none left out.
    std::vector<int> writesOf(static_cast<std::size_t>(frames), 0);
    int expectedFrame = 0;
    for (const int frame : written) {
        if (frame != expectedFrame) {
            ASSERT_EQ(frame, expectedFrame + 1) << "a frame is missing or out of order";
            expectedFrame = frame;
        }
        ++writesOf[static_cast<std::size_t>(frame)];
    }
    ASSERT_EQ(expectedFrame, frames - 1);
    EXPECT_EQ(writesOf.back(), 1) << "the last frame is written once";

    const int spanMs = times.back() - times.front();
    if (c.fillsTheSpan) {
        EXPECT_EQ(summary.framesWritten,
                  (static_cast<std::int64_t>(spanMs) * c.framesPerSecond + 999) / 1000 + 1);
    } else {
        EXPECT_EQ(summary.framesWritten, frames);
    }

    // No frame is on screen before it was captured: output frame i shows video time i / fps.
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::int64_t capturedMs = times[static_cast<std::size_t>(written[i])] - times.front();
        EXPECT_LE(capturedMs * c.framesPerSecond, static_cast<std::int64_t>(i) * 1000)
            << "output frame " << i << " shows frame " << written[i] << " captured at " << capturedMs
            << " ms";
    }
    // Where the frames come no faster than the frame rate and the clock runs forward, the frame on
    // screen at video time t is the last one captured at or before t.
    if (c.fillsTheSpan && std::is_sorted(times.begin(), times.end())) {
        for (std::size_t i = 0; i < written.size(); ++i) {
            int last = 0;
            while (last + 1 < frames && (times[static_cast<std::size_t>(last) + 1] - times.front()) *
                                                std::int64_t{c.framesPerSecond} <=
                                            static_cast<std::int64_t>(i) * 1000) {
                ++last;
            }
            EXPECT_EQ(written[i], last) << "output frame " << i;
        }
    }

    // The suffix counts the writes of its frame; a frame written once has none.
    const std::vector<std::string> stamps = canvas.TimeStamps();
    ASSERT_EQ(stamps.size(), written.size());
    std::size_t at = 0;
    for (const int count : writesOf) {
        for (int i = 1; i <= count; ++i, ++at) {
            const std::string& stamp = stamps[at];
            if (count == 1) {
                EXPECT_EQ(stamp.find('['), std::string::npos) << stamp;
            } else {
                const std::string suffix = " [" + std::to_string(i) + "/" + std::to_string(count) + "]";
                EXPECT_TRUE(stamp.ends_with(suffix)) << stamp << " should end in" << suffix;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CameraAt10Fps, RealTimeOutput,
    ::testing::Values(
        TimingCase{"converted at 10 fps: one write a frame", 10, [] { return Regular(40, 100); }, true},
        TimingCase{"converted at 3 fps: frames wait for the slot after their capture", 3,
                   [] { return Regular(12, 400); }, true},
        TimingCase{"converted at 25 fps: 2.5 writes a frame", 25, [] { return Regular(40, 100); }, true},
        TimingCase{"converted at 5 fps: every frame once, longer than real time", 5,
                   [] { return Regular(40, 100); }, false},
        TimingCase{"jittered gaps at 25 fps", 25, [] { return Jittered(60); }, true},
        TimingCase{"jittered gaps at 30 fps", 30, [] { return Jittered(60); }, true},
        TimingCase{"a backward step, caught up again", 25, BackwardStep, true}));

TEST_F(RealTimeOutput, TheFramesAfterABackwardStepAreWrittenOnceUntilTheClockIsAheadAgain) {
    WriteScene(BackwardStep(), {2006, 5, 4, 10, 0, 0, 0});
    settings.frameRate = 25;
    Run();
    const std::vector<int> written = WrittenSourceFrames(temp.Path() / "avi" / "cam.avi", 60);
    const auto writesOf = [&](int frame) { return std::count(written.begin(), written.end(), frame); };
    // The output has shown 1.9 s (48 frames) when the capture clock steps back to 0.7 s: frame 19
    // and those after it are written once each while the output keeps ahead, up to frame 39...
    for (int frame = 19; frame <= 39; ++frame) EXPECT_EQ(writesOf(frame), 1) << "frame " << frame;
    // ...then the output follows the clock again: 2.5 writes a frame.
    EXPECT_EQ(writesOf(50) + writesOf(51), 5);
    // Also without real-time output every recorded frame is there, once.
    settings.realtime = false;
    settings.skipExisting = false;
    Run();
    const std::vector<int> once = WrittenSourceFrames(temp.Path() / "avi" / "cam.avi", 60);
    std::vector<int> expected(60);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(once, expected);
}

// The capture times decide how long a frame stays; interval fields that disagree with them do not.
TEST_F(RealTimeOutput, TheCaptureClockDecidesOverTheIntervalFields) {
    for (const double intervalShare : {0.0, 0.5, 1.0, 3.0}) {
        std::filesystem::remove_all(temp.Path());
        WriteScene(Regular(5, 1000), {2006, 5, 4, 10, 0, 0, 0}, intervalShare);
        settings.frameRate = 10;
        Run();
        ASSERT_TRUE(view.logLines.empty()) << view.logLines.front();
        const std::vector<int> written = WrittenSourceFrames(temp.Path() / "avi" / "cam.avi", 5);
        std::vector<int> expected;
        for (int frame = 0; frame < 4; ++frame) expected.insert(expected.end(), 10, frame);
        expected.push_back(4);
        EXPECT_EQ(written, expected) << "interval fields " << intervalShare << " x the capture gaps";
    }
}

TEST_F(RealTimeOutput, AnHourWithoutFramesIsFilledWithTheFrameBeforeIt) {
    WriteScene({0, 100, 3'600'100, 3'600'200}, {2006, 5, 4, 10, 0, 0, 0});
    settings.frameRate = 10;
    const RunSummary summary = Run();
    EXPECT_EQ(summary.framesWritten, 1 + 36'000 + 1 + 1);
    const auto bytes = avitest::ReadAll(temp.Path() / "avi" / "cam.avi");
    const auto strh = avitest::FindChunks(bytes, "strh");
    ASSERT_EQ(strh.size(), 1u);
    EXPECT_EQ(avitest::Le32(bytes, strh[0].dataOffset + 32), 36'003u);  // dwLength
    // The frame is stamped with its own time and counts its writes.
    const std::vector<std::string> stamps = canvas.TimeStamps();
    EXPECT_EQ(stamps[1], "04.05.2006 10:00:00 [1/36000]");
    EXPECT_EQ(stamps[36'000], "04.05.2006 10:00:00 [36000/36000]");
    EXPECT_EQ(stamps[36'001], "04.05.2006 11:00:00");
}

TEST_F(RealTimeOutput, OnlyExactlyMidnightIsStampedWithTheDateAlone) {
    // 23:59:59.800 to 00:00:00.300, a frame every 100 ms, at 10 fps: one write each.
    WriteScene(Regular(6, 100), {2006, 5, 5, 23, 59, 59, 800});
    settings.frameRate = 10;
    Run();
    EXPECT_EQ(canvas.TimeStamps(), (std::vector<std::string>{"05.05.2006 23:59:59", "05.05.2006 23:59:59",
                                                             "06.05.2006", "06.05.2006 00:00:00",
                                                             "06.05.2006 00:00:00", "06.05.2006 00:00:00"}));
}

}  // namespace
}  // namespace camvex
