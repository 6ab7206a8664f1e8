// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Errors.h"
#include "conversion/WriteSchedule.h"

namespace camvex {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct ScheduleCase {
    const char* name;
    int framesPerSecond;
    std::vector<double> captureSeconds;  // after 2006-05-04 10:00:00, one per frame
    std::vector<std::int32_t> expectedWrites;
    // The records' interval fields (seconds since the previous capture), where they disagree with
    // the capture times; NaN capture times above stand for times the index lost.
    std::vector<double> intervalSeconds = {};
};

void PrintTo(const ScheduleCase& testCase, std::ostream* out) { *out << testCase.name; }

// The writes of every frame of a file whose frames were captured at these times, with the interval
// fields a recorder stores (the time since the previous capture), unless `intervals` gives them.
std::vector<std::int32_t> WritesOf(const std::vector<double>& captureTimes, int framesPerSecond,
                                   const std::vector<double>& intervals = {}) {
    WriteSchedule schedule(framesPerSecond);
    std::vector<std::int32_t> writes;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < captureTimes.size(); ++k) {
        const bool last = k + 1 == captureTimes.size();
        const double next = last ? nan : captureTimes[k + 1];
        const double interval = last                ? 0.0
                                : intervals.empty() ? captureTimes[k + 1] - captureTimes[k]
                                                    : intervals[k + 1];
        writes.push_back(
            schedule.WritesOfFrame(static_cast<std::int32_t>(k), captureTimes[k], next, interval, last));
    }
    EXPECT_EQ(schedule.WritesSoFar(), std::accumulate(writes.begin(), writes.end(), std::int64_t{0}));
    return writes;
}

class WriteScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(WriteScheduleTable, WritesEachFrameUntilTheNextCaptureIsDue) {
    const ScheduleCase& testCase = GetParam();
    const double start = EncodeDateTime({2006, 5, 4, 10, 0, 0, 0});
    std::vector<double> times;
    for (double seconds : testCase.captureSeconds) times.push_back(start + seconds * kSecond);
    std::vector<double> intervals;
    for (double seconds : testCase.intervalSeconds) intervals.push_back(seconds * kSecond);
    EXPECT_EQ(WritesOf(times, testCase.framesPerSecond, intervals), testCase.expectedWrites);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, WriteScheduleTable,
    ::testing::Values(
        ScheduleCase{"a single frame", 10, {0.0}, {1}},
        ScheduleCase{
            "a 10 fps camera at 10 fps: one write each", 10, {0.0, 0.1, 0.2, 0.3, 0.4}, {1, 1, 1, 1, 1}},
        ScheduleCase{"a 10 fps camera at 25 fps: 2.5 writes a frame, no drift",
                     25,
                     {0.0, 0.1, 0.2, 0.3, 0.4, 0.5},
                     {3, 2, 3, 2, 3, 1}},
        ScheduleCase{
            "a 10 fps camera at 5 fps: every frame still once", 5, {0.0, 0.1, 0.2, 0.3}, {1, 1, 1, 1}},
        ScheduleCase{"jittered gaps around 0.1 s at 25 fps",
                     25,
                     {0.0, 0.13, 0.21, 0.33, 0.38, 0.52},
                     {4, 2, 3, 1, 3, 1}},
        ScheduleCase{"gaps a hair under 0.2 s keep an even pace",
                     10,
                     {0.0, 0.1999999, 0.3999998, 0.5999997, 0.7999996},
                     {2, 2, 2, 2, 1}},
        ScheduleCase{"a backward step: once each until the capture clock is ahead again",
                     10,
                     {0.0, 0.52, 0.31, 0.43, 0.95},
                     {6, 1, 1, 2, 1}},
        ScheduleCase{"the clock steps back before the first frame", 10, {0.0, -0.35, 0.07}, {1, 1, 1}},
        ScheduleCase{"two frames with one capture time", 10, {0.0, 0.25, 0.25, 0.45}, {3, 1, 1, 1}},
        ScheduleCase{"a one-hour gap at 10 fps", 10, {0.0, 0.1, 3600.1}, {1, 36000, 1}},
        ScheduleCase{"frames faster than the frame rate run longer than real time",
                     2,
                     {0.0, 0.1, 0.2, 0.3, 1.6},
                     {1, 1, 1, 1, 1}},
        // A frame is never on screen before it was captured: at 3 fps slot 29 is 9.667 s.
        ScheduleCase{
            "a frame captured just before a slot starts at the next", 3, {0.0, 9.999, 10.2}, {30, 1, 1}},
        ScheduleCase{"a frame captured on a slot starts on it", 4, {0.0, 0.25, 2.0}, {1, 7, 1}},
        // The interval field only stands in for a capture time the index lost.
        ScheduleCase{
            "capture times 1 s apart, interval fields 0", 10, {0.0, 1.0, 2.0}, {10, 10, 1}, {0.0, 0.0, 0.0}},
        ScheduleCase{"capture times 1 s apart, interval fields 0.5 s",
                     10,
                     {0.0, 1.0, 2.0},
                     {10, 10, 1},
                     {0.0, 0.5, 0.5}},
        ScheduleCase{"a lost capture time is the one before plus the interval",
                     10,
                     {0.0, kNan, 2.0, 3.0},
                     {10, 10, 10, 1},
                     {0.0, 1.0, 1.0, 1.0}},
        ScheduleCase{"interval fields fill consecutive lost capture times",
                     10,
                     {0.0, kNan, kNan, 3.0},
                     {5, 10, 15, 1},
                     {0.0, 0.5, 1.0, 0.25}}));

TEST(WriteSchedule, TheVideoLastsTheCaptureSpanPlusOneFrameAtRatesAtLeastTheCameras) {
    // 200 frames of a 10 fps camera whose gaps jitter by up to 30 ms around 0.1 s, stamped to the
    // millisecond as a recorder does.
    const double start = EncodeDateTime({2006, 5, 4, 23, 59, 50, 0});
    std::vector<double> times;
    for (int k = 0; k < 200; ++k) {
        const int jitterMs = (k * 37) % 61 - 30;
        times.push_back(start + (100.0 * k + jitterMs) / 86'400'000.0);
    }
    for (int fps : {10, 25, 30, 100}) {
        const std::vector<std::int32_t> writes = WritesOf(times, fps);
        const std::int64_t total = std::accumulate(writes.begin(), writes.end(), std::int64_t{0});
        const long double spanMs =
            std::round((static_cast<long double>(times.back()) - times.front()) * 86'400'000.0L);
        // The last frame's slot (the first at or after its capture), plus the last frame.
        const auto expected = (static_cast<std::int64_t>(spanMs) * fps + 999) / 1000 + 1;
        if (fps == 10) {
            // At the camera's own rate a frame that comes early is still written, so the video
            // may be a frame longer than the span; never shorter.
            EXPECT_GE(total, expected);
            EXPECT_LE(total, expected + 1);
        } else {
            EXPECT_EQ(total, expected) << fps << " fps";
        }
        for (std::int32_t count : writes) EXPECT_GE(count, 1);
    }
}

TEST(WriteSchedule, TheLastFrameIsWrittenOnceWhateverItsGap) {
    WriteSchedule schedule(10);
    const double start = EncodeDateTime({2006, 5, 4, 10, 0, 0, 0});
    EXPECT_EQ(schedule.WritesOfFrame(0, start, start + 1.0 / 24.0, 1.0 / 24.0, true), 1);
    // Also a gap that could not be used for anything else.
    WriteSchedule other(10);
    EXPECT_EQ(other.WritesOfFrame(0, start, kNan, kNan, true), 1);
}

TEST(WriteSchedule, ReadsTheClockToTheMillisecond) {
    // 0.3 s and one second are no binary fractions of a day: the stored doubles lie off the
    // millisecond, yet they count as the millisecond they stand for.
    const struct {
        double gapDays;
        int framesPerSecond;
        std::int32_t expected;
    } cases[] = {
        {kSecond, 10, 10},         {0.3 * kSecond, 10, 3}, {std::nextafter(kSecond, 0.0), 10, 10},
        {0.0994 * kSecond, 10, 1},  // 99 ms: the next frame starts at the first slot after it
        {0.1006 * kSecond, 10, 2},  // 101 ms: it waits for slot 2
        {1.0 / 64.0, 10, 13500},    // 1350 s
        {0.5, 100, 4'320'000},
    };
    for (const auto& testCase : cases) {
        WriteSchedule schedule(testCase.framesPerSecond);
        EXPECT_EQ(schedule.WritesOfFrame(0, 0.0, testCase.gapDays, testCase.gapDays, false),
                  testCase.expected)
            << testCase.gapDays;
    }
}

TEST(WriteSchedule, UnusableGapsFailWithTheFrameNamed) {
    const double start = EncodeDateTime({2006, 5, 4, 10, 0, 0, 0});
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double nextCaptureTime;
        double intervalDays;
        const char* messagePart;
    } cases[] = {
        // The next capture time is lost and the interval cannot stand in for it.
        {kNan, kNan, "Frame 3: the time to the next frame is not a finite number"},
        {kNan, inf, "is not a finite number (inf)"},
        {inf, -inf, "is not a finite number (-inf)"},
        {start + 1e9, kSecond, "would repeat the frame more than 2147483647 times"},
        {kNan, 1e9, "(1e+09 days) would repeat the frame more than 2147483647 times"},
    };
    for (const auto& testCase : cases) {
        WriteSchedule schedule(10);
        try {
            (void)schedule.WritesOfFrame(3, start, testCase.nextCaptureTime, testCase.intervalDays, false);
            ADD_FAILURE() << testCase.messagePart;
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(testCase.messagePart), std::string::npos)
                << error.what();
        }
    }
    // Just below the limit is still a count, not a failure.
    WriteSchedule schedule(1);
    EXPECT_EQ(schedule.WritesOfFrame(0, 0.0, 2147483647.0 * kSecond, 0.0, false), 2147483647);
    // An interval that is no number does not matter while the capture times are there.
    WriteSchedule unused(10);
    EXPECT_EQ(unused.WritesOfFrame(0, start, start + kSecond, kNan, false), 10);
}

TEST(WriteSchedule, AFrameWithoutAnyTimeIsWrittenOnceAndTheClockStartsAfterIt) {
    WriteSchedule schedule(10);
    // Neither a capture time nor an earlier one to add the interval to.
    EXPECT_EQ(schedule.WritesOfFrame(0, kNan, 0.0, kSecond, false), 1);
    EXPECT_EQ(schedule.WritesOfFrame(1, 0.0, kNan, kSecond, false), 10);
    // Frame 2's lost time is frame 1's plus the interval: 1 s.
    EXPECT_EQ(schedule.WritesOfFrame(2, kNan, 2 * kSecond, kNan, false), 10);
    // The clock counts from frame 1: 2.5 s after it slot 25 is due, and 20 were written since.
    EXPECT_EQ(schedule.WritesOfFrame(3, 2 * kSecond, 2.5 * kSecond, 0.0, false), 5);
}

}  // namespace
}  // namespace camvex
