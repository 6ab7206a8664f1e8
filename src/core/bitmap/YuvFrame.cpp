// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/YuvFrame.h"

#include "base/Errors.h"
#include "bitmap/Bitmap.h"

namespace camvex {

void YuvFrame::SetSize(int width, int height) {
    if (!Bitmap::WithinLimits(width, height)) {
        throw Exception("YuvFrame: unsupported size " + std::to_string(width) + " x " +
                        std::to_string(height));
    }
    width_ = width;
    height_ = height;
    // Both sides round up to a multiple of 16: a 100 x 75 picture gets a luma stride of 112 and 80
    // padded rows, so each chroma plane is 56 x 40 bytes.
    lumaStride_ = static_cast<std::size_t>((width + 15) / 16 * 16);
    paddedRows_ = (height + 15) / 16 * 16;
    // resize keeps a vector's capacity, so resizing to an equal or smaller size allocates nothing.
    planes_[kY].resize(lumaStride_ * static_cast<std::size_t>(paddedRows_));
    planes_[kCb].resize(lumaStride_ / 2 * static_cast<std::size_t>(paddedRows_ / 2));
    planes_[kCr].resize(planes_[kCb].size());
}

}  // namespace camvex
