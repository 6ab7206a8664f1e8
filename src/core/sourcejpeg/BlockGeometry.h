// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a JPEG's 8 x 8 blocks lie under the picture: which blocks of each component a rectangle of
// pixels touches, and which rows of MCUs hold them. Shared by the writer (which redraws exactly
// these blocks) and the checker (which expects every other block unchanged).

#include <cstdint>
#include <vector>

namespace camvex::sourcejpeg {

// A rectangle of pixels, left/top inclusive, width/height in pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct ComponentSampling {
    int horizontal = 1;
    int vertical = 1;
    friend bool operator==(const ComponentSampling&, const ComponentSampling&) = default;
};

// The block layout of one JPEG: its size and every component's sampling factors.
struct BlockLayout {
    int width = 0;
    int height = 0;
    std::vector<ComponentSampling> components;

    [[nodiscard]] int MaxHorizontal() const;
    [[nodiscard]] int MaxVertical() const;
    [[nodiscard]] int McuWidth() const { return 8 * MaxHorizontal(); }
    [[nodiscard]] int McuHeight() const { return 8 * MaxVertical(); }
    [[nodiscard]] int McuColumns() const;
    [[nodiscard]] int McuRows() const;
    [[nodiscard]] int WidthInBlocks(int component) const;
    [[nodiscard]] int HeightInBlocks(int component) const;
    friend bool operator==(const BlockLayout&, const BlockLayout&) = default;
};

// A rectangle of blocks of one component: columns [left, right), rows [top, bottom).
struct BlockRange {
    int component = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] bool Empty() const { return right <= left || bottom <= top; }
    [[nodiscard]] bool Contains(int column, int row) const {
        return column >= left && column < right && row >= top && row < bottom;
    }
};

// The rectangle clipped to the picture.
[[nodiscard]] PixelRect ClipToPicture(const PixelRect& rect, const BlockLayout& layout);

// The blocks of every component that hold a pixel of the rectangle (one range per component,
// empty ranges for a rectangle outside the picture).
[[nodiscard]] std::vector<BlockRange> TouchedBlocks(const BlockLayout& layout, const PixelRect& rect);

// The pixels the touched blocks of all components cover (the bounding box, clipped).
[[nodiscard]] PixelRect TouchedPixels(const BlockLayout& layout, const PixelRect& rect);

// True when block (column, row) of the component lies under any of the rectangles.
[[nodiscard]] bool BlockTouched(const BlockLayout& layout, const std::vector<PixelRect>& rects, int component,
                                int column, int row);

// MCU rows [first, last) that hold the rectangle's pixels.
struct McuRowSpan {
    int first = 0;
    int last = 0;
    [[nodiscard]] bool Empty() const { return last <= first; }
};
[[nodiscard]] McuRowSpan McuRowsOf(const BlockLayout& layout, const PixelRect& rect);
[[nodiscard]] McuRowSpan Union(McuRowSpan a, McuRowSpan b);

}  // namespace camvex::sourcejpeg
