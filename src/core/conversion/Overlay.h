// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text laid over every written frame: the watermark at the top left and, when wanted, the
// capture time at the bottom right, each white with a one-pixel black shadow.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/OverlayCanvas.h"

namespace camvex {

class Bitmap;

inline constexpr std::string_view kWatermarkText = "www.camvex.example";

// The capture time in the user's formats: short date, a blank, long time. At midnight exactly
// (hours, minutes, seconds and milliseconds zero) only the date. A time that is no calendar date
// (not finite, beyond the years 1..9999) gives the empty text.
[[nodiscard]] std::string CaptureTimeText(const TimeFormatter& formatter, double captureTime);

// The time stamp of write `writeIndex` (0-based) of a source frame written `writes` times: the
// capture time, followed by " [i/t]" (i = writeIndex + 1, t = writes) when the frame is written more
// than once.
[[nodiscard]] std::string TimeStampText(const TimeFormatter& formatter, double captureTime,
                                        std::int32_t writes, std::int32_t writeIndex);

// One text of the overlay at its place (top-left corner, pixels from the picture's top left).
struct PlacedText {
    std::string text;
    int x = 0;
    int y = 0;
    RgbColor color;
};

// The watermark's texts in drawing order: the shadow, then the text.
[[nodiscard]] std::vector<PlacedText> WatermarkTexts();
// The time stamp's texts on a picture of this size (none for an empty time stamp).
[[nodiscard]] std::vector<PlacedText> TimeStampTexts(OverlayCanvas& canvas, int width, int height,
                                                     const std::string& timeStamp);

// Draws the watermark and, unless timeStamp is empty, the time stamp onto a 24-bit bitmap.
void DrawOverlay(OverlayCanvas& canvas, Bitmap& bitmap, const std::string& timeStamp);

}  // namespace camvex
