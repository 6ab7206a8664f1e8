// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many times each source frame of one scene file is written in real-time output, so that the
// video's clock follows the capture clock and no frame appears before it was captured. Output
// frame n (a slot) shows video time n / fps after the file's first capture time t0. A frame starts
// at the first slot at or after its capture time, so the frame on screen at video time t is the
// last one captured at or before t0 + t: with W the writes made so far, frame k is written
// max(1, S - W) times, where S = ceil((t(k+1) - t0) x 86 400 x fps) is the slot of the next frame,
// t(k+1) - t0 taken in extended precision to the millisecond. The file's last frame is written once.
// The video thus lasts the capture span plus one frame and never drifts; every frame is written at
// least once, so frames that come faster than the frame rate, or after the camera clock stepped
// back, are written once until the capture clock is ahead of the output again.
//
// The capture times decide; a record's interval field (the time since the previous capture) only
// stands in for a capture time that is missing or not a finite number.

#include <cstdint>
#include <limits>

namespace camvex {

class WriteSchedule {
public:
    // A fresh schedule for one scene file (W = 0); `framesPerSecond` is the AVI's frame rate.
    explicit WriteSchedule(int framesPerSecond);

    // The writes of the file's next source frame `frame`, from its capture time, the next frame's
    // capture time and the next record's interval field (all DateTime days); the last frame is
    // written once whatever follows it. The writes are counted into W. Where the next capture time
    // is not a finite number, it is this frame's time plus the interval; fails (camvex::Exception)
    // when that interval is not a finite number either, or when the frame would be written more
    // than 2147483647 times. A frame whose time is unknown (its own capture time and the stand-in
    // are not finite) is written once; the clock starts at the file's first known time.
    [[nodiscard]] std::int32_t WritesOfFrame(std::int32_t frame, double captureTime, double nextCaptureTime,
                                             double intervalDays, bool last);

    // W: the writes counted so far.
    [[nodiscard]] std::int64_t WritesSoFar() const { return writes_; }

private:
    int framesPerSecond_;
    bool clockStarted_ = false;
    double firstCaptureTime_ = 0.0;  // t0
    // The time the previous frame worked out for this one; stands in for a capture time that is
    // no number.
    double expectedTime_ = std::numeric_limits<double>::quiet_NaN();
    std::int64_t writesBeforeClock_ = 0;
    std::int64_t writes_ = 0;
};

}  // namespace camvex
