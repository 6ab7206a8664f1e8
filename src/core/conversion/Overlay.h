#pragma once
// The text laid over every written frame: the watermark at the top left and, when wanted, the
// capture time at the bottom right, each white with a one-pixel black shadow.

#include <cstdint>
#include <string>
#include <string_view>

namespace camvex {

class Bitmap;
class OverlayCanvas;
class TimeFormatter;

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

// Draws the watermark and, unless timeStamp is empty, the time stamp onto a 24-bit bitmap.
void DrawOverlay(OverlayCanvas& canvas, Bitmap& bitmap, const std::string& timeStamp);

}  // namespace camvex
