#pragma once
// How many times a source frame is repeated to fill the time until the next one.

#include <cstdint>
#include <optional>

namespace camvex {

// A gap of exactly 0 (the last frame of a file) stands for one millisecond.
inline constexpr double kZeroGapDays = 1.0 / 86'400'000.0;

// n = gap x 24 x 60 x 60 x frames per second, multiplied in that order in extended precision and
// truncated toward zero, so a gap stored just below one second gives 9 at 10 fps, not 10. The
// frame is written n + 1 times; a negative n (capture times going backwards) writes nothing.
// Empty when the gap is not a finite number or n does not fit a signed 32-bit integer.
[[nodiscard]] std::optional<std::int32_t> RepeatCount(double gapDays, int framesPerSecond);

}  // namespace camvex
