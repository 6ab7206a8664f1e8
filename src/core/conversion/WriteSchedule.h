// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many times each source frame of one scene file is written in real-time output, so that the
// video's clock follows the capture clock: with t0 the file's first capture time and W the writes
// made so far, frame k is written max(1, E - W) times, where E = trunc((t(k+1) - t0) x 86 400 x fps),
// t(k+1) - t0 taken in extended precision to the millisecond, and t(k+1) is the next frame's capture
// time (frame k's capture time plus the time the index gives until the next frame). The file's last
// frame is written once. The video thus
// lasts the capture span plus one frame and never drifts; every frame is written at least once, so
// frames that come faster than the frame rate, or after the camera clock stepped back, are written
// once until the capture clock is ahead of the output again.

#include <cstdint>

namespace camvex {

class WriteSchedule {
public:
    // A fresh schedule for one scene file (W = 0); `framesPerSecond` is the AVI's frame rate.
    explicit WriteSchedule(int framesPerSecond);

    // The writes of the file's next source frame `frame`, from its capture time and the time until the
    // next frame's capture (both DateTime days); the last frame is written once whatever its gap.
    // The writes are counted into W. Fails (camvex::Exception) when the gap is not a finite number or
    // the frame would be written more than 2147483647 times. A capture time that is not a finite
    // number gives one write; the clock starts at the file's first finite capture time.
    [[nodiscard]] std::int32_t WritesOfFrame(std::int32_t frame, double captureTime, double gapDays,
                                             bool last);

    // W: the writes counted so far.
    [[nodiscard]] std::int64_t WritesSoFar() const { return writes_; }

private:
    int framesPerSecond_;
    bool clockStarted_ = false;
    double firstCaptureTime_ = 0.0;  // t0
    std::int64_t writesBeforeClock_ = 0;
    std::int64_t writes_ = 0;
};

}  // namespace camvex
