#include "conversion/RepeatCount.h"

#include <cmath>
#include <limits>

namespace camvex {

std::optional<std::int32_t> RepeatCount(double gapDays, int framesPerSecond) {
    if (!std::isfinite(gapDays)) return std::nullopt;
    if (gapDays == 0.0) gapDays = kZeroGapDays;
    // Each product is rounded to the 64-bit mantissa of long double, as the recorder's own
    // arithmetic was; a double product would round differently near whole numbers.
    long double count = gapDays;
    count *= 24;
    count *= 60;
    count *= 60;
    count *= framesPerSecond;
    count = std::trunc(count);
    if (!(count >= std::numeric_limits<std::int32_t>::min() &&
          count <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace camvex
