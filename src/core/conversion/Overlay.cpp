// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/Overlay.h"

#include <cmath>

#include "base/DateTime.h"
#include "bitmap/Bitmap.h"
#include "conversion/OverlayCanvas.h"

namespace camvex {
namespace {

// The shadow colour; kWhite is the text drawn over it.
constexpr RgbColor kBlack{0, 0, 0};
constexpr RgbColor kWhite{0xFF, 0xFF, 0xFF};
// 0001-01-01 and 9999-12-31 23:59:59.999 as DateTime.
constexpr double kFirstDateTime = -693593.0;
constexpr double kLastDateTime = 2958466.0;

// Ends drawing on every path, so the canvas never keeps a painter on a bitmap that moves on.
class DrawSession {
public:
    // BeginDraw here and EndDraw in the destructor pair up even when TextExtent or TextOut throws.
    DrawSession(OverlayCanvas& canvas, Bitmap& bitmap) : canvas_(canvas) { canvas_.BeginDraw(bitmap); }
    ~DrawSession() { canvas_.EndDraw(); }
    DrawSession(const DrawSession&) = delete;
    DrawSession& operator=(const DrawSession&) = delete;

private:
    OverlayCanvas& canvas_;
};

}  // namespace

std::string CaptureTimeText(const TimeFormatter& formatter, double captureTime) {
    // NaN, infinities and values outside the range give the empty text before DecodeDateTime sees
    // them; the lower bound is included, the upper excluded.
    if (!std::isfinite(captureTime) || captureTime < kFirstDateTime || captureTime >= kLastDateTime)
        return {};
    const CalendarTime time = DecodeDateTime(captureTime);
    // The date is always written; the long time follows only when any part of the time is not
    // zero.
    std::string text = formatter.ShortDate(time.year, time.month, time.day);
    // Only exactly midnight stands for the day alone: 00:00:00.300 is a time of its own.
    if (time.hour != 0 || time.minute != 0 || time.second != 0 || time.millisecond != 0) {
        text += ' ';
        text += formatter.LongTime(time.hour, time.minute, time.second);
    }
    return text;
}

std::string TimeStampText(const TimeFormatter& formatter, double captureTime, std::int32_t writes,
                          std::int32_t writeIndex) {
    std::string text = CaptureTimeText(formatter, captureTime);
    // Three writes, writeIndex 0, give "TEXT [1/3]"; one write (or none) adds nothing.
    if (writes > 1) text += " [" + std::to_string(writeIndex + 1) + "/" + std::to_string(writes) + "]";
    return text;
}

std::vector<PlacedText> WatermarkTexts() {
    const std::string watermark(kWatermarkText);
    // The shadow at (2,2) is drawn first and the text at (1,1) over it, so the shadow shows one
    // pixel down and right.
    return {{watermark, 2, 2, kBlack}, {watermark, 1, 1, kWhite}};
}

std::vector<PlacedText> TimeStampTexts(OverlayCanvas& canvas, int width, int height,
                                       const std::string& timeStamp) {
    if (timeStamp.empty()) return {};
    const TextExtentPx extent = canvas.TextExtent(timeStamp);
    // The shadow ends one pixel short of the right and bottom edges.
    return {{timeStamp, width - extent.width - 1, height - extent.height - 1, kBlack},
            {timeStamp, width - extent.width - 2, height - extent.height - 2, kWhite}};
}

void DrawOverlay(OverlayCanvas& canvas, Bitmap& bitmap, const std::string& timeStamp) {
    DrawSession session(canvas, bitmap);
    for (const PlacedText& placed : WatermarkTexts())
        canvas.TextOut(placed.x, placed.y, placed.text, placed.color);
    // Drawn after the watermark and measured inside the open session; an empty time stamp yields
    // no texts.
    for (const PlacedText& placed : TimeStampTexts(canvas, bitmap.Width(), bitmap.Height(), timeStamp)) {
        canvas.TextOut(placed.x, placed.y, placed.text, placed.color);
    }
}

}  // namespace camvex
