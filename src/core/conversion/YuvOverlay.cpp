// SPDX-License-Identifier: GPL-3.0-or-later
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
// One half in the 16-bit scale: adding it before a right shift rounds to nearest instead of always
// down.
constexpr int kHalf = 1 << (kShift - 1);
// The coefficient times 65536, rounded at compile time; for example Fix(1.40200) is 1.402 × 65536
// = 91881.47, plus 0.5, cut to 91881.
constexpr int Fix(double value) { return static_cast<int>(value * (1 << kShift) + 0.5); }

// Results outside 0 to 255, from a saturated colour or a change that pushes a sample past its
// range, are pinned to the nearer end.
std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Writes one pixel in the 24-bit layout, blue first and red last; Cb and Cr are centred on 128
// before use.
void ToBgr(int y, int cb, int cr, std::uint8_t* bgr) {
    cb -= 128;
    cr -= 128;
    // Example: y = 100 and cr = 228 give 100 + ((91881 × 100 + 32768) >> 16) = 100 + 140 = 240 for
    // red.
    bgr[2] = Clamp(y + ((Fix(1.40200) * cr + kHalf) >> kShift));
    bgr[1] = Clamp(y + ((-Fix(0.34414) * cb - Fix(0.71414) * cr + kHalf) >> kShift));
    bgr[0] = Clamp(y + ((Fix(1.77200) * cb + kHalf) >> kShift));
}

// Still in fixed point, like the differences below.
int LumaOf(const std::uint8_t* bgr) {
    // The three weights come to 19595 + 38470 + 7471 = 65536, so a grey pixel keeps its level;
    // callers shift only the difference of two values, which rounds once.
    return Fix(0.29900) * bgr[2] + Fix(0.58700) * bgr[1] + Fix(0.11400) * bgr[0];
}
// Blue and red difference, without the +128 offset, still in fixed point.
int BlueOf(const std::uint8_t* bgr) {
    // The weights of each difference sum to zero in fixed point (11059 + 21709 = 32768), so a grey
    // pixel gives no colour difference.
    return -Fix(0.16874) * bgr[2] - Fix(0.33126) * bgr[1] + Fix(0.5) * bgr[0];
}
int RedOf(const std::uint8_t* bgr) {
    return Fix(0.5) * bgr[2] - Fix(0.41869) * bgr[1] - Fix(0.08131) * bgr[0];
}

}  // namespace

// An empty frame is left as it is; the rectangles are computed before any drawing so that
// overlapping corners can be merged.
void YuvOverlay::Draw(OverlayCanvas& canvas, YuvFrame& frame, const std::string& timeStamp) {
    if (frame.Empty()) return;
    std::vector<PlacedText> watermark = WatermarkTexts();
    const std::vector<PlacedText> stamp = TimeStampTexts(canvas, frame.Width(), frame.Height(), timeStamp);
    const Rect watermarkRect = RectOf(canvas, frame, watermark);
    const Rect stampRect = RectOf(canvas, frame, stamp);
    // The rectangles are half-open, so two that only touch are drawn apart; an empty rectangle
    // never counts as overlapping.
    const bool overlap = watermarkRect.left < stampRect.right && stampRect.left < watermarkRect.right &&
                         watermarkRect.top < stampRect.bottom && stampRect.top < watermarkRect.bottom;
    if (overlap) {
        // One corner for both: a chroma block both would change must see both texts at once.
        watermark.insert(watermark.end(), stamp.begin(), stamp.end());
        // Both bounds are already on even pixels, so their union also covers whole chroma blocks.
        const Rect both{
            std::min(watermarkRect.left, stampRect.left), std::min(watermarkRect.top, stampRect.top),
            std::max(watermarkRect.right, stampRect.right), std::max(watermarkRect.bottom, stampRect.bottom)};
        DrawTexts(canvas, frame, watermark, both);
        return;
    }
    // Rectangles that do not overlap share no chroma block, because both are aligned to even
    // pixels.
    DrawTexts(canvas, frame, watermark, watermarkRect);
    DrawTexts(canvas, frame, stamp, stampRect);
}

// The frame's part the texts may change: their extents and a margin, in whole chroma blocks;
// empty (right <= left) for no texts.
YuvOverlay::Rect YuvOverlay::RectOf(OverlayCanvas& canvas, const YuvFrame& frame,
                                    const std::vector<PlacedText>& texts) {
    if (texts.empty()) return {};
    // Starts from inverted bounds so the first text sets every side.
    Rect rect{frame.Width(), frame.Height(), 0, 0};
    for (const PlacedText& placed : texts) {
        const TextExtentPx extent = canvas.TextExtent(placed.text);
        rect.left = std::min(rect.left, placed.x - kGlyphMarginPx);
        rect.top = std::min(rect.top, placed.y - kGlyphMarginPx);
        rect.right = std::max(rect.right, placed.x + extent.width + kGlyphMarginPx);
        rect.bottom = std::max(rect.bottom, placed.y + extent.height + kGlyphMarginPx);
    }
    // Left and top round down to even, right and bottom round up to even and are then clipped to
    // the frame, e.g. 13..57 becomes 12..58; with an odd frame width, right can end odd.
    rect.left = std::max(rect.left, 0) / 2 * 2;
    rect.top = std::max(rect.top, 0) / 2 * 2;
    rect.right = std::min((rect.right + 1) / 2 * 2, frame.Width());
    rect.bottom = std::min((rect.bottom + 1) / 2 * 2, frame.Height());
    // Texts wholly outside the frame give an empty rectangle.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return {};
    return rect;
}

void YuvOverlay::DrawTexts(OverlayCanvas& canvas, YuvFrame& frame, const std::vector<PlacedText>& texts,
                           const Rect& rect) {
    if (texts.empty() || rect.right <= rect.left) return;
    CopyOut(frame, rect);
    // Text positions are shifted into the patch's own coordinates.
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
    // The patch is reused while the corner keeps the same size and format.
    if (patch_.Format() != PixelFormat::Bgr24 || patch_.Width() != width || patch_.Height() != height) {
        patch_.SetSize(0, 0);
        patch_.SetPixelFormat(PixelFormat::Bgr24);
        patch_.SetSize(width, height);
    }
    for (int y = 0; y < height; ++y) {
        const int frameY = rect.top + y;
        const std::uint8_t* luma = frame.Row(YuvFrame::kY, frameY);
        // Each chroma sample spans two rows and two columns, hence the halved row and column.
        const std::uint8_t* blue = frame.Row(YuvFrame::kCb, frameY / 2);
        const std::uint8_t* red = frame.Row(YuvFrame::kCr, frameY / 2);
        std::uint8_t* out = patch_.Row(y);
        for (int x = rect.left; x < rect.right; ++x, out += 3) ToBgr(luma[x], blue[x / 2], red[x / 2], out);
    }
    // The untouched copy, compared against after drawing to find each pixel the glyphs changed.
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
            if (!changed(x, y)) continue;
            // Only the change is added; a pixel whose copy goes from black to white adds exactly
            // 255, since the luma weights sum to 65536.
            luma[x] =
                Clamp(luma[x] +
                      ((LumaOf(patch_.Row(y) + 3 * x) - LumaOf(original_.Row(y) + 3 * x) + kHalf) >> kShift));
        }
    }
    // A block at the frame's right or bottom edge may have fewer than four pixels in the frame.
    for (int y = 0; y < height; y += 2) {
        // rect.left and rect.top are even, so halving gives the block's own chroma row and column.
        std::uint8_t* blue = frame.Row(YuvFrame::kCb, (rect.top + y) / 2) + rect.left / 2;
        std::uint8_t* red = frame.Row(YuvFrame::kCr, (rect.top + y) / 2) + rect.left / 2;
        for (int x = 0; x < width; x += 2) {
            // A block is updated only when at least one of its pixels changed, so untouched blocks
            // keep their exact decoded chroma.
            bool any = false;
            for (int dy = 0; dy < 2 && y + dy < height; ++dy) {
                for (int dx = 0; dx < 2 && x + dx < width; ++dx) any = any || changed(x + dx, y + dy);
            }
            if (!any) continue;
            long blueSum = 0;
            long redSum = 0;
            int pixels = 0;
            for (int dy = 0; dy < 2 && y + dy < height; ++dy) {
                for (int dx = 0; dx < 2 && x + dx < width; ++dx) {
                    const std::uint8_t* after = patch_.Row(y + dy) + 3 * (x + dx);
                    const std::uint8_t* was = original_.Row(y + dy) + 3 * (x + dx);
                    blueSum += BlueOf(after) - BlueOf(was);
                    redSum += RedOf(after) - RedOf(was);
                    ++pixels;
                }
            }
            // The block's mean change, rounded; the offset keeps the sums positive for the division.
            const long divisor = static_cast<long>(pixels) << kShift;
            // The offset is 256.5 times the divisor, so the division floors mean + 256.5 and
            // subtracting 256 rounds the mean; e.g. a mean of -3.25 gives 253 - 256 = -3.
            const long offset = 256 * divisor + divisor / 2;
            blue[x / 2] = Clamp(blue[x / 2] + static_cast<int>((blueSum + offset) / divisor) - 256);
            red[x / 2] = Clamp(red[x / 2] + static_cast<int>((redSum + offset) / divisor) - 256);
        }
    }
}

}  // namespace camvex
