#include "conversion/YuvOverlay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/YuvFrame.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"

namespace camvex {
namespace {

// Full-range conversion in 16-bit fixed point (JPEG's coefficients, as libjpeg uses them).
constexpr int kShift = 16;
constexpr int kHalf = 1 << (kShift - 1);
constexpr int Fix(double value) { return static_cast<int>(value * (1 << kShift) + 0.5); }

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

void ToBgr(int y, int cb, int cr, std::uint8_t* bgr) {
    cb -= 128;
    cr -= 128;
    bgr[2] = Clamp(y + ((Fix(1.40200) * cr + kHalf) >> kShift));
    bgr[1] = Clamp(y + ((-Fix(0.34414) * cb - Fix(0.71414) * cr + kHalf) >> kShift));
    bgr[0] = Clamp(y + ((Fix(1.77200) * cb + kHalf) >> kShift));
}

int LumaOf(const std::uint8_t* bgr) {
    return (Fix(0.29900) * bgr[2] + Fix(0.58700) * bgr[1] + Fix(0.11400) * bgr[0] + kHalf) >> kShift;
}
// Blue and red difference, without the +128 offset, still in fixed point.
int BlueOf(const std::uint8_t* bgr) {
    return -Fix(0.16874) * bgr[2] - Fix(0.33126) * bgr[1] + Fix(0.5) * bgr[0];
}
int RedOf(const std::uint8_t* bgr) {
    return Fix(0.5) * bgr[2] - Fix(0.41869) * bgr[1] - Fix(0.08131) * bgr[0];
}

}  // namespace

void YuvOverlay::Draw(OverlayCanvas& canvas, YuvFrame& frame, const std::string& timeStamp) {
    if (frame.Empty()) return;
    DrawGroup(canvas, frame, WatermarkTexts());
    DrawGroup(canvas, frame, TimeStampTexts(canvas, frame.Width(), frame.Height(), timeStamp));
}

template <class Texts>
void YuvOverlay::DrawGroup(OverlayCanvas& canvas, YuvFrame& frame, const Texts& texts) {
    if (texts.empty()) return;
    Rect rect{frame.Width(), frame.Height(), 0, 0};
    for (const PlacedText& placed : texts) {
        const TextExtentPx extent = canvas.TextExtent(placed.text);
        rect.left = std::min(rect.left, placed.x - kGlyphMarginPx);
        rect.top = std::min(rect.top, placed.y - kGlyphMarginPx);
        rect.right = std::max(rect.right, placed.x + extent.width + kGlyphMarginPx);
        rect.bottom = std::max(rect.bottom, placed.y + extent.height + kGlyphMarginPx);
    }
    // Whole chroma blocks, within the frame.
    rect.left = std::max(rect.left, 0) / 2 * 2;
    rect.top = std::max(rect.top, 0) / 2 * 2;
    rect.right = std::min((rect.right + 1) / 2 * 2, frame.Width());
    rect.bottom = std::min((rect.bottom + 1) / 2 * 2, frame.Height());
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    CopyOut(frame, rect);
    canvas.BeginDraw(patch_);
    try {
        for (const PlacedText& placed : texts)
            canvas.TextOut(placed.x - rect.left, placed.y - rect.top, placed.text, placed.color);
    } catch (...) {
        canvas.EndDraw();
        throw;
    }
    canvas.EndDraw();
    CopyBackChanged(frame, rect);
}

void YuvOverlay::CopyOut(const YuvFrame& frame, const Rect& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (patch_.Format() != PixelFormat::Bgr24 || patch_.Width() != width || patch_.Height() != height) {
        patch_.SetSize(0, 0);
        patch_.SetPixelFormat(PixelFormat::Bgr24);
        patch_.SetSize(width, height);
    }
    for (int y = 0; y < height; ++y) {
        const int frameY = rect.top + y;
        const std::uint8_t* luma = frame.Row(YuvFrame::kY, frameY);
        const std::uint8_t* blue = frame.Row(YuvFrame::kCb, frameY / 2);
        const std::uint8_t* red = frame.Row(YuvFrame::kCr, frameY / 2);
        std::uint8_t* out = patch_.Row(y);
        for (int x = rect.left; x < rect.right; ++x, out += 3) ToBgr(luma[x], blue[x / 2], red[x / 2], out);
    }
    original_ = patch_;
}

void YuvOverlay::CopyBackChanged(YuvFrame& frame, const Rect& rect) const {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const auto changed = [this](int x, int y) {
        return std::memcmp(patch_.Row(y) + 3 * x, original_.Row(y) + 3 * x, 3) != 0;
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* luma = frame.Row(YuvFrame::kY, rect.top + y) + rect.left;
        for (int x = 0; x < width; ++x) {
            if (changed(x, y)) luma[x] = Clamp(LumaOf(patch_.Row(y) + 3 * x));
        }
    }
    // A block at the frame's right or bottom edge may have fewer than four pixels in the frame.
    for (int y = 0; y < height; y += 2) {
        std::uint8_t* blue = frame.Row(YuvFrame::kCb, (rect.top + y) / 2) + rect.left / 2;
        std::uint8_t* red = frame.Row(YuvFrame::kCr, (rect.top + y) / 2) + rect.left / 2;
        for (int x = 0; x < width; x += 2) {
            bool any = false;
            long blueSum = 0;
            long redSum = 0;
            int pixels = 0;
            for (int dy = 0; dy < 2 && y + dy < height; ++dy) {
                for (int dx = 0; dx < 2 && x + dx < width; ++dx) {
                    any = any || changed(x + dx, y + dy);
                    const std::uint8_t* bgr = patch_.Row(y + dy) + 3 * (x + dx);
                    blueSum += BlueOf(bgr);
                    redSum += RedOf(bgr);
                    ++pixels;
                }
            }
            if (!any) continue;
            // The mean with the +128 offset, rounded; the offset keeps the sums positive.
            const long divisor = static_cast<long>(pixels) << kShift;
            blue[x / 2] = Clamp(static_cast<int>((blueSum + 128 * divisor + divisor / 2) / divisor));
            red[x / 2] = Clamp(static_cast<int>((redSum + 128 * divisor + divisor / 2) / divisor));
        }
    }
}

}  // namespace camvex
