// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/ExportSchedule.h"

#include <algorithm>

namespace camvex::caseexport {
namespace {

// The first slot at or after `at` (at >= from): ceil((at - from) * fps / 1000).
std::int64_t FirstSlotAtOrAfter(Milliseconds from, Milliseconds at, int framesPerSecond) {
    // Assumes at >= from; with a negative difference, truncating division would no longer give the
    // ceiling. At 25 fps, offsets of 30 ms and 40 ms both give slot 1.
    const std::int64_t scaled = (at - from) * framesPerSecond;
    return (scaled + 999) / 1000;
}

// Counts of zero or less are ignored. Adjacent gap runs are merged, but recorded runs never are,
// so framesShown counts each recorded run once.
void Add(Schedule& schedule, std::int64_t frame, std::int64_t firstSlot, std::int64_t slotCount) {
    if (slotCount <= 0) return;
    if (!schedule.runs.empty() && schedule.runs.back().frame == frame && frame == ScheduleRun::kNoRecording) {
        schedule.runs.back().slotCount += slotCount;
    } else {
        schedule.runs.push_back({frame, firstSlot, slotCount});
        if (frame != ScheduleRun::kNoRecording) ++schedule.framesShown;
    }
    schedule.writes += slotCount;
    if (frame == ScheduleRun::kNoRecording) schedule.noRecordingWrites += slotCount;
}

}  // namespace

// Counts slots whose time is at or before `to`. From 0 to 1000 ms at 25 fps gives 25 + 1 = 26.
std::int64_t SlotCount(Milliseconds from, Milliseconds to, int framesPerSecond) {
    return FirstSlotAtOrAfter(from, to, framesPerSecond) + 1;
}

// Truncates to whole milliseconds: slot 1 at 30 fps falls at from + 33.
Milliseconds SlotTime(Milliseconds from, std::int64_t slot, int framesPerSecond) {
    return from + slot * 1000 / framesPerSecond;
}

Schedule MakeSchedule(const ScheduleInput& input) {
    Schedule schedule;
    const auto count = static_cast<std::int64_t>(input.captured.size());
    // Without real time, each frame gets one slot in order and no gap frames are written.
    if (!input.realtime) {
        for (std::int64_t frame = 0; frame < count; ++frame) Add(schedule, frame, frame, 1);
        return schedule;
    }
    const std::int64_t slotCount = SlotCount(input.from, input.to, input.framesPerSecond);
    std::int64_t nextSlot = 0;  // the first slot not yet given
    for (std::int64_t frame = 0; frame < count; ++frame) {
        const std::int64_t first =
            std::max(nextSlot, FirstSlotAtOrAfter(input.from, input.captured[static_cast<std::size_t>(frame)],
                                                  input.framesPerSecond));
        const bool last = frame + 1 == count;
        const std::optional<Milliseconds> next =
            last ? input.nextAfterWindow
                 : std::optional<Milliseconds>(input.captured[static_cast<std::size_t>(frame + 1)]);
        // The slot where the next frame takes over (the clip's end for the window's last frame).
        const std::int64_t takeover =
            last ? slotCount
                 : FirstSlotAtOrAfter(input.from, input.captured[static_cast<std::size_t>(frame + 1)],
                                      input.framesPerSecond);
        // When the next frame takes over in this frame's slot, this frame is left out of the clip.
        if (takeover <= first && !last) continue;  // the next frame comes within the same slot
        Add(schedule, ScheduleRun::kNoRecording, nextSlot, first - nextSlot);
        // After a long gap, or with nothing following, the frame holds just one slot and "no
        // recording" fills the rest. With 10 fps, maxGap 500 and captures at 0 and 2000 ms, frame
        // 0 gets slot 0, slots 1 to 19 are gap, and frame 1 starts at 20.
        const bool longGap = !next || *next - input.captured[static_cast<std::size_t>(frame)] > input.maxGap;
        const std::int64_t end = longGap ? first + 1 : std::max(takeover, first + 1);
        Add(schedule, frame, first, std::min(end, slotCount) - first);
        nextSlot = std::min(end, slotCount);
    }
    // Fills the slots from the last frame's end up to the window's end.
    Add(schedule, ScheduleRun::kNoRecording, nextSlot, slotCount - nextSlot);
    return schedule;
}

}  // namespace camvex::caseexport
