// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converts 24-bit blue-green-red rows into an encoder's pixel format. Full-range 4:2:0 (what
// MJPEG takes) goes through libyuv: libswscale has no fast path from RGB into full range and
// takes over ten times as long there. Every other format goes through libswscale.

#include <cstdint>

#include "codec/LibavHandles.h"

namespace camvex {

// The full-range "J" formats are the plain YUV layouts plus a range: returns the plain layout and
// whether the format is full range.
[[nodiscard]] AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange);

class Bgr24Converter {
public:
    // Fails (camvex::Exception) when libswscale has no conversion into `format`.
    Bgr24Converter(int width, int height, AVPixelFormat format);

    // `topRow` points at the picture's top row, `strideBytes` leads from a row to the one below it
    // (negative for bottom-up rows). `frame` has the converter's size and format and is writable.
    void Convert(const std::uint8_t* topRow, int strideBytes, AVFrame& frame) const;

private:
    int width_;
    int height_;
    SwsContextPtr scaler_;  // null where libyuv converts
};

}  // namespace camvex
