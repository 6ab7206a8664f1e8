// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check behind "this video frame is the camera's own": a frame and its source hold the same
// quantisation tables and the same quantised coefficients in every block the drawn rectangles
// do not touch.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sourcejpeg/BlockGeometry.h"

namespace camvex::sourcejpeg {

// Empty when the frame keeps the source outside the drawn blocks; otherwise what differs first.
// Streams that are no JPEG give a text too (they cannot be shown to match).
[[nodiscard]] std::string CoefficientDifference(std::span<const std::uint8_t> source,
                                                std::span<const std::uint8_t> frame,
                                                const std::vector<PixelRect>& drawn);

}  // namespace camvex::sourcejpeg
