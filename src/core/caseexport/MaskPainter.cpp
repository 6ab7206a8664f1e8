// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/MaskPainter.h"

#include <algorithm>
#include <cstdint>

namespace camvex::caseexport {

void PaintMask(Bitmap& pixels, int left, int top, const sourcejpeg::PixelRect& rect, MaskStyle style) {
    // Only 24-bit BGR pieces are painted. A piece in any other format, or an empty rectangle, is
    // left untouched without an error.
    if (pixels.Format() != PixelFormat::Bgr24 || rect.Empty()) return;
    // In the piece's coordinates, clipped to it; 64-bit sums, since a mask may be 65535 pixels wide.
    const std::int64_t x0 = std::max<std::int64_t>(rect.x - static_cast<std::int64_t>(left), 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y - static_cast<std::int64_t>(top), 0);
    // The right edge is the rectangle's end moved into piece coordinates and clipped to the piece
    // width. For example, rect.x 100, width 50 and left 120 give x0 = 0 and x1 = min(30, width).
    const std::int64_t x1 =
        std::min<std::int64_t>(static_cast<std::int64_t>(rect.x) + rect.width - left, pixels.Width());
    const std::int64_t y1 =
        std::min<std::int64_t>(static_cast<std::int64_t>(rect.y) + rect.height - top, pixels.Height());
    // The rectangle lies wholly outside the piece, so nothing is painted.
    if (x0 >= x1 || y0 >= y1) return;
    if (style == MaskStyle::Fill) {
        for (std::int64_t y = y0; y < y1; ++y) {
            std::uint8_t* row = pixels.Row(static_cast<int>(y));
            for (std::int64_t x = x0; x < x1; ++x) std::copy(kMaskFill, kMaskFill + 3, row + 3 * x);
        }
        return;
    }
    // Cells counted from the mask's corner, in piece coordinates.
    const std::int64_t cellLeft = static_cast<std::int64_t>(rect.x) - left;
    const std::int64_t cellTop = static_cast<std::int64_t>(rect.y) - top;
    // This rounds a coordinate down onto the cell grid anchored at the mask's corner. Since x0 is
    // never left of cellLeft, at - origin is never negative and the division truncates downward.
    // Were the cell 8 pixels, origin -10 and at 0 would give -10 + 8 = -2.
    const auto cellStart = [](std::int64_t at, std::int64_t origin) {
        return origin + (at - origin) / kPixelCell * kPixelCell;
    };
    for (std::int64_t cy = cellStart(y0, cellTop); cy < y1; cy += kPixelCell) {
        // The cell is clipped to the painted area, so a cell cut by the piece or the mask edge is
        // averaged only over pixels it will overwrite.
        const std::int64_t ya = std::max(cy, y0), yb = std::min(cy + kPixelCell, y1);
        for (std::int64_t cx = cellStart(x0, cellLeft); cx < x1; cx += kPixelCell) {
            const std::int64_t xa = std::max(cx, x0), xb = std::min(cx + kPixelCell, x1);
            std::int64_t sum[3] = {};
            for (std::int64_t y = ya; y < yb; ++y) {
                const std::uint8_t* row = pixels.Row(static_cast<int>(y));
                for (std::int64_t x = xa; x < xb; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
            }
            // This is never zero. A cell starts at or before its clipped start and ends past it,
            // so the division below is defined.
            const std::int64_t count = (yb - ya) * (xb - xa);
            std::uint8_t mean[3];
            // Adding half the count before dividing rounds to the nearest value. A sum of 10 over
            // 4 pixels gives (10 + 2) / 4 = 3.
            for (int c = 0; c < 3; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            // The mean is written only after the whole cell has been summed, so every read sees
            // the original pixels.
            for (std::int64_t y = ya; y < yb; ++y) {
                std::uint8_t* row = pixels.Row(static_cast<int>(y));
                for (std::int64_t x = xa; x < xb; ++x) std::copy(mean, mean + 3, row + 3 * x);
            }
        }
    }
}

}  // namespace camvex::caseexport
