// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture as full-range YCbCr planes, chroma at half width and half height (4:2:0): the layout
// of a camera's JPEG frames and of the MJPEG frames written, so a frame can go from one to the
// other without a detour through 24-bit colour. Every plane is padded to whole 16 x 16 blocks of
// the picture, which is what libjpeg reads and writes in its raw-data mode.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camvex {

class YuvFrame {
public:
    enum Plane { kY = 0, kCb = 1, kCr = 2 };

    // Sizes the planes for a picture (reusing their memory); 0 x 0 empties the frame.
    void SetSize(int width, int height);
    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    [[nodiscard]] bool Empty() const { return width_ == 0 || height_ == 0; }
    // Bytes from one row of the plane to the next, and its rows including the padding.
    [[nodiscard]] std::size_t Stride(Plane plane) const {
        return plane == kY ? lumaStride_ : lumaStride_ / 2;
    }
    [[nodiscard]] int PaddedRows(Plane plane) const { return plane == kY ? paddedRows_ : paddedRows_ / 2; }
    [[nodiscard]] std::uint8_t* Row(Plane plane, int y) {
        return planes_[plane].data() + Stride(plane) * static_cast<std::size_t>(y);
    }
    [[nodiscard]] const std::uint8_t* Row(Plane plane, int y) const {
        return planes_[plane].data() + Stride(plane) * static_cast<std::size_t>(y);
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t lumaStride_ = 0;
    int paddedRows_ = 0;
    std::vector<std::uint8_t> planes_[3];
};

}  // namespace camvex
