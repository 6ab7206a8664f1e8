// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/WriteSchedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "base/DateTime.h"
#include "base/Errors.h"

namespace camvex {
namespace {

constexpr std::int64_t kMostWrites = std::numeric_limits<std::int32_t>::max();

std::string UnusableGapMessage(std::int32_t frame, double gapDays) {
    std::ostringstream text;
    text << "Frame " << frame << ": the time to the next frame ";
    if (std::isfinite(gapDays)) {
        text << "(" << gapDays << " days) would repeat the frame more than " << kMostWrites << " times";
    } else {
        text << "is not a finite number (" << gapDays << ")";
    }
    return text.str();
}

}  // namespace

WriteSchedule::WriteSchedule(int framesPerSecond) : framesPerSecond_(framesPerSecond) {}

std::int32_t WriteSchedule::WritesOfFrame(std::int32_t frame, double captureTime, double nextCaptureTime,
                                          double intervalDays, bool last) {
    const double time = std::isfinite(captureTime) ? captureTime : expectedTime_;
    expectedTime_ = std::numeric_limits<double>::quiet_NaN();
    if (!clockStarted_ && std::isfinite(time)) {
        clockStarted_ = true;
        firstCaptureTime_ = time;
        writesBeforeClock_ = writes_;
    }
    std::int64_t writes = 1;
    if (!last) {
        double next = nextCaptureTime;
        if (!std::isfinite(next)) {
            // Only here does the interval field count: a camera clock the index lost.
            if (!std::isfinite(intervalDays)) throw Exception(UnusableGapMessage(frame, intervalDays));
            next = time + intervalDays;
        }
        expectedTime_ = next;
        if (clockStarted_ && std::isfinite(next)) {
            // The time since t0 in the 64-bit mantissa of long double, read to the millisecond the
            // recorder stamps: a stored time a hair off its millisecond (binary fractions of a day
            // are never exact) neither drops nor adds a write, so a camera at the frame rate gets one
            // write per frame.
            long double elapsedMs = static_cast<long double>(next) - firstCaptureTime_;
            elapsedMs = std::round(elapsedMs * static_cast<long double>(kMillisecondsPerDay));
            const std::int64_t clockWrites = writes_ - writesBeforeClock_;
            if (elapsedMs * framesPerSecond_ / 1000 - static_cast<long double>(clockWrites) >
                static_cast<long double>(kMostWrites)) {
                throw Exception(
                    UnusableGapMessage(frame, std::isfinite(time) ? next - time : next - firstCaptureTime_));
            }
            if (elapsedMs > 0) {
                // S - W in whole numbers: the next frame's slot (the first at or after its capture),
                // less the frames written.
                const std::int64_t nextSlot =
                    (static_cast<std::int64_t>(elapsedMs) * framesPerSecond_ + 999) / 1000;
                writes = std::max<std::int64_t>(1, nextSlot - clockWrites);
            }
        }
    }
    writes_ += writes;
    return static_cast<std::int32_t>(writes);
}

}  // namespace camvex
