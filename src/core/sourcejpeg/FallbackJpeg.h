// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frames the coefficient path cannot keep: 24-bit rows encoded as a baseline 4:2:0 JPEG at
// the quality setting (standard tables, accurate transform), so they play in the same MJPEG stream.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camvex::sourcejpeg {

// `firstRow` is the picture's top row; `rowStep` the byte distance to the next row down (negative
// for bottom-up rows). Quality 0..10000 as everywhere in the program (10000 = finest).
[[nodiscard]] std::vector<std::uint8_t> EncodeFallbackJpeg(const std::uint8_t* firstRow,
                                                           std::ptrdiff_t rowStep, int width, int height,
                                                           std::int32_t quality);

}  // namespace camvex::sourcejpeg
