// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which picture each video frame of a camera's clip shows.
//
// In real time the clip has one frame slot every 1/fps seconds from the window's start: slot i
// stands for the moment from + i/fps, and the clip ends with the first slot at or after the
// window's end, so every camera's clip has the same number of slots and slot i of each shows the
// same moment. A recorded frame is shown from the first slot at or after its capture time until
// the next frame takes over. Where a camera recorded nothing, a slot shows "no recording": before
// its first frame in the window, and after a frame whose next frame comes more than maxGap later
// (or never), which is then shown in its own slot only. Frames that come faster than the slots
// share a slot and the last of them is shown (the clip counts the others, so the contents can say
// so). Without real time every recorded frame is written once, in capture order.

#include <cstdint>
#include <optional>
#include <vector>

#include "caseexport/CaseWindow.h"

namespace camvex::caseexport {

// `slots` consecutive writes of frame `frame` (an index into the camera's frames), or of the
// "no recording" picture when frame is kNoRecording; the first stands for slot `firstSlot`.
struct ScheduleRun {
    static constexpr std::int64_t kNoRecording = -1;
    std::int64_t frame = kNoRecording;
    std::int64_t firstSlot = 0;
    std::int64_t slotCount = 0;
    friend bool operator==(const ScheduleRun&, const ScheduleRun&) = default;
};

struct ScheduleInput {
    Milliseconds from = 0;
    Milliseconds to = 0;
    int framesPerSecond = 10;
    Milliseconds maxGap = 10'000;
    bool realtime = true;
    std::vector<Milliseconds> captured;  // the frames in the window, in capture order
    std::optional<Milliseconds> nextAfterWindow;
};

struct Schedule {
    std::vector<ScheduleRun> runs;
    std::int64_t writes = 0;       // frames of the clip
    std::int64_t framesShown = 0;  // recorded frames that appear in it
    std::int64_t noRecordingWrites = 0;
};

// The slots a window has at a frame rate (real time).
[[nodiscard]] std::int64_t SlotCount(Milliseconds from, Milliseconds to, int framesPerSecond);
// The moment slot `slot` stands for.
[[nodiscard]] Milliseconds SlotTime(Milliseconds from, std::int64_t slot, int framesPerSecond);

[[nodiscard]] Schedule MakeSchedule(const ScheduleInput& input);

}  // namespace camvex::caseexport
