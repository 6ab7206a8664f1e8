// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decodes a JPEG of 4:2:0 colour (luma 2 x 2, both chroma components 1 x 1) straight into YCbCr
// planes: no upsampling and no colour conversion, which an MJPEG encoder would only undo again.

#include <cstdint>
#include <span>

#include "bitmap/YuvFrame.h"

namespace camvex::jpeg {

// True when the bytes are a 4:2:0 colour JPEG that decoded completely without a warning; the frame
// then holds the picture. False for every other JPEG (gray, other sampling, damaged, too large),
// leaving the frame's contents undefined: the caller decodes those the ordinary way, which also
// reports their failures.
[[nodiscard]] bool DecodeYuv420(std::span<const std::uint8_t> jpeg, YuvFrame& frame);

}  // namespace camvex::jpeg
