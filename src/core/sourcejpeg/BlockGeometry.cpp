// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/BlockGeometry.h"

#include <algorithm>

namespace camvex::sourcejpeg {
namespace {

// Ceiling division for a non-negative numerator and a positive divisor, taking 64-bit operands so
// that width times a factor cannot overflow int first: 17 and 8 give (17 + 7) / 8 = 3.
int DivRoundUp(std::int64_t a, std::int64_t b) { return static_cast<int>((a + b - 1) / b); }

}  // namespace

// Starting at 1 keeps an empty component list at an 8-pixel MCU, so McuColumns never divides by
// zero.
int BlockLayout::MaxHorizontal() const {
    int result = 1;
    for (const ComponentSampling& c : components) result = std::max(result, c.horizontal);
    return result;
}

int BlockLayout::MaxVertical() const {
    int result = 1;
    for (const ComponentSampling& c : components) result = std::max(result, c.vertical);
    return result;
}

// With width 100 and 4:2:0 sampling (maximum 2), MCUs are 16 pixels wide and ceil(100 / 16) = 7
// columns, the last one partly outside the picture.
int BlockLayout::McuColumns() const { return DivRoundUp(width, McuWidth()); }
int BlockLayout::McuRows() const { return DivRoundUp(height, McuHeight()); }

// The library's own rule: the component's sample count rounded up, then whole blocks.
int BlockLayout::WidthInBlocks(int component) const {
    // Width 100 under 4:2:0 gives luma (h 2) ceil(200 / 2) = 100 samples and 13 blocks, and chroma
    // (h 1) ceil(100 / 2) = 50 samples and 7 blocks; blocks are not padded to whole MCUs here.
    const auto samples =
        DivRoundUp(static_cast<std::int64_t>(width) * components[component].horizontal, MaxHorizontal());
    return DivRoundUp(samples, 8);
}

int BlockLayout::HeightInBlocks(int component) const {
    const auto samples =
        DivRoundUp(static_cast<std::int64_t>(height) * components[component].vertical, MaxVertical());
    return DivRoundUp(samples, 8);
}

// A negative width or height counts as 0, so x = -5 with width 10 clips to x 0, width 5; anything
// left empty comes back as the all-zero rectangle.
PixelRect ClipToPicture(const PixelRect& rect, const BlockLayout& layout) {
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(rect.x + std::max(rect.width, 0), layout.width);
    const int bottom = std::min(rect.y + std::max(rect.height, 0), layout.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// The result has one entry per component, in component order, so callers index it by component
// number; a rectangle outside the picture still yields an empty entry for each.
std::vector<BlockRange> TouchedBlocks(const BlockLayout& layout, const PixelRect& rect) {
    std::vector<BlockRange> ranges;
    const PixelRect clipped = ClipToPicture(rect, layout);
    const int maxH = layout.MaxHorizontal();
    const int maxV = layout.MaxVertical();
    for (int c = 0; c < static_cast<int>(layout.components.size()); ++c) {
        BlockRange range{c, 0, 0, 0, 0};
        if (!clipped.Empty()) {
            // Sampling ratios are whole numbers here (the writer refuses others), so a sample
            // covers maxH / h pixels exactly.
            const int pixelsPerBlockX = 8 * maxH / layout.components[c].horizontal;
            const int pixelsPerBlockY = 8 * maxV / layout.components[c].vertical;
            // Under 4:2:0 chroma covers 16 pixels per block and luma 8, so x 20 with width 10
            // gives chroma columns [1, 2) and luma columns [2, 4).
            range.left = clipped.x / pixelsPerBlockX;
            range.right = (clipped.x + clipped.width - 1) / pixelsPerBlockX + 1;
            range.top = clipped.y / pixelsPerBlockY;
            range.bottom = (clipped.y + clipped.height - 1) / pixelsPerBlockY + 1;
        }
        ranges.push_back(range);
    }
    return ranges;
}

PixelRect TouchedPixels(const BlockLayout& layout, const PixelRect& rect) {
    const PixelRect clipped = ClipToPicture(rect, layout);
    if (clipped.Empty()) return {};
    int left = clipped.x, top = clipped.y, right = clipped.x + clipped.width,
        bottom = clipped.y + clipped.height;
    for (const BlockRange& range : TouchedBlocks(layout, clipped)) {
        const int pixelsPerBlockX =
            8 * layout.MaxHorizontal() / layout.components[range.component].horizontal;
        const int pixelsPerBlockY = 8 * layout.MaxVertical() / layout.components[range.component].vertical;
        left = std::min(left, range.left * pixelsPerBlockX);
        top = std::min(top, range.top * pixelsPerBlockY);
        right = std::max(right, range.right * pixelsPerBlockX);
        bottom = std::max(bottom, range.bottom * pixelsPerBlockY);
    }
    return ClipToPicture({left, top, right - left, bottom - top}, layout);
}

bool BlockTouched(const BlockLayout& layout, const std::vector<PixelRect>& rects, int component, int column,
                  int row) {
    for (const PixelRect& rect : rects) {
        // The block ranges are rebuilt for every rectangle on each call, and indexing by component
        // needs it to be below the layout's component count.
        const std::vector<BlockRange> ranges = TouchedBlocks(layout, rect);
        if (ranges[component].Contains(column, row)) return true;
    }
    return false;
}

McuRowSpan McuRowsOf(const BlockLayout& layout, const PixelRect& rect) {
    const PixelRect clipped = ClipToPicture(rect, layout);
    if (clipped.Empty()) return {};
    const int mcuHeight = layout.McuHeight();
    // With MCU height 16, y 20 and height 30 cover pixel rows 20..49, giving MCU rows [20 / 16, 49
    // / 16 + 1) = [1, 4).
    return {clipped.y / mcuHeight, (clipped.y + clipped.height - 1) / mcuHeight + 1};
}

// An empty span is skipped so its {0, 0} cannot pull `first` down to 0; otherwise the result
// covers both spans and any rows between them.
McuRowSpan Union(McuRowSpan a, McuRowSpan b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.first, b.first), std::max(a.last, b.last)};
}

}  // namespace camvex::sourcejpeg
