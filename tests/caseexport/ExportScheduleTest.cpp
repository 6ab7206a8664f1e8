// SPDX-License-Identifier: GPL-3.0-or-later
// Which picture each frame of a camera's clip shows.

#include <gtest/gtest.h>

#include "caseexport/ExportSchedule.h"

namespace camvex::caseexport {
namespace {

// Capture times are given as offsets from kFrom, so offset 0 is the window's first slot.
constexpr Milliseconds kFrom = 1'000'000;
// kNone in a run's picture field marks slots for which no recording is shown.
constexpr std::int64_t kNone = ScheduleRun::kNoRecording;

// Leaves nextAfterWindow unset, as in the "recording ends" case.
ScheduleInput Window(Milliseconds lengthMs, int fps, std::vector<Milliseconds> capturedAfterFrom) {
    ScheduleInput input;
    input.from = kFrom;
    input.to = kFrom + lengthMs;
    input.framesPerSecond = fps;
    for (Milliseconds at : capturedAfterFrom) input.captured.push_back(kFrom + at);
    return input;
}

// Slots fall every 1000 / fps ms from `from`, through the first slot at or after `to`. 20,000 ms
// at 10 fps is 200 steps plus the slot at 0.
TEST(ExportSchedule, EveryCameraGetsTheSameSlotsWhateverItRecorded) {
    // 20 s at 10 fps: slots at 0, 0.1, ..., 20.0 s.
    EXPECT_EQ(SlotCount(kFrom, kFrom + 20'000, 10), 201);
    // A window that does not end on a slot ends with the first slot after it.
    EXPECT_EQ(SlotCount(kFrom, kFrom + 20'050, 10), 202);
    // A zero-length window still has its one slot at `from`.
    EXPECT_EQ(SlotCount(kFrom, kFrom, 25), 1);
    for (const auto& captured :
         std::vector<std::vector<Milliseconds>>{{0}, {5'000, 5'040, 19'999}, {20'000}, {}}) {
        ScheduleInput input = Window(20'000, 10, captured);
        input.nextAfterWindow = kFrom + 20'100;
        // The write count depends only on the window, even for the empty capture list.
        EXPECT_EQ(MakeSchedule(input).writes, 201);
    }
}

TEST(ExportSchedule, APictureStandsFromItsSlotUntilTheNextTakesOver) {
    struct Row {
        const char* name;
        ScheduleInput input;
        std::vector<ScheduleRun> runs;
    };
    ScheduleInput late = Window(1'000, 10, {250, 500});  // the camera starts 0.25 s into the window
    late.nextAfterWindow = kFrom + 1'200;
    ScheduleInput gap = Window(30'000, 1, {0, 1'000, 25'000});  // 24 s without a picture
    gap.nextAfterWindow = kFrom + 30'500;
    ScheduleInput ended = Window(5'000, 1, {0, 1'000});  // the recording ends within the window
    ScheduleInput fast = Window(1'000, 5, {0, 50, 100, 150, 200, 900});  // 20 pictures a second into 5 slots
    fast.nextAfterWindow = kFrom + 1'100;
    ScheduleInput exactly =
        Window(1'000, 10, {0, 100, 1'000});  // on slot times, the last at the window's end
    // Runs are {picture, first slot, slot count}, and a picture first shows at the first slot at
    // or after its capture. For "late", the picture at 250 first shows at slot 3 (300 ms) and the
    // one at 500 at slot 5, holding through slot 10. For "fast", slot 1 (200 ms) shows picture 4,
    // the latest by then. In "recording ends", with no later picture, picture 1 holds only its own
    // slot.
    const Row rows[] = {
        {"late start", late, {{kNone, 0, 3}, {0, 3, 2}, {1, 5, 6}}},
        {"long gap", gap, {{0, 0, 1}, {1, 1, 1}, {kNone, 2, 23}, {2, 25, 6}}},
        {"recording ends", ended, {{0, 0, 1}, {1, 1, 1}, {kNone, 2, 4}}},
        {"faster than the slots", fast, {{0, 0, 1}, {4, 1, 4}, {5, 5, 1}}},
        {"on the slots", exactly, {{0, 0, 1}, {1, 1, 9}, {2, 10, 1}}},
    };
    for (const Row& row : rows) {
        const Schedule schedule = MakeSchedule(row.input);
        EXPECT_EQ(schedule.runs, row.runs) << row.name;
        std::int64_t writes = 0;
        for (const ScheduleRun& run : schedule.runs) writes += run.slotCount;
        EXPECT_EQ(schedule.writes, writes) << row.name;
        // The runs must cover every slot exactly once.
        EXPECT_EQ(writes, SlotCount(row.input.from, row.input.to, row.input.framesPerSecond)) << row.name;
    }
    // Only pictures 0, 4 and 5 get a slot; 1 to 3 are passed over.
    EXPECT_EQ(MakeSchedule(fast).framesShown, 3);
    // Slots 2 to 24 of the gap show no recording.
    EXPECT_EQ(MakeSchedule(gap).noRecordingWrites, 23);
}

// The gap to the next picture is compared with maxGap inclusively. A 6,000 ms gap stretches
// picture 0 over slots 1..5, but at 5,999 those slots and slots 7..10 (the gap to 12,000) show no
// recording.
TEST(ExportSchedule, MaxGapDecidesWhetherAPictureIsStretched) {
    ScheduleInput input = Window(10'000, 1, {0, 6'000});
    input.nextAfterWindow = kFrom + 12'000;
    input.maxGap = 6'000;
    EXPECT_EQ(MakeSchedule(input).noRecordingWrites, 0);
    input.maxGap = 5'999;
    EXPECT_EQ(MakeSchedule(input).runs,
              (std::vector<ScheduleRun>{{0, 0, 1}, {kNone, 1, 5}, {1, 6, 1}, {kNone, 7, 4}}));
}

// Without real time, slots are ignored and each of the four pictures is written exactly once.
TEST(ExportSchedule, WithoutRealTimeEveryPictureIsWrittenOnce) {
    ScheduleInput input = Window(10'000, 1, {0, 10, 20, 9'000});
    input.realtime = false;
    const Schedule schedule = MakeSchedule(input);
    EXPECT_EQ(schedule.writes, 4);
    EXPECT_EQ(schedule.framesShown, 4);
    EXPECT_EQ(schedule.noRecordingWrites, 0);
}

}  // namespace
}  // namespace camvex::caseexport
