// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The overlay of a source-preserving frame: the same texts at the same places as DrawOverlay,
// drawn onto the decoded bands under them only, so every other block keeps the camera's data.

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/Overlay.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex {

// The pixels a group of texts may change: their extents, with room for glyphs that reach past
// their advance (bold faces, anti-aliasing).
[[nodiscard]] sourcejpeg::PixelRect TextsRect(OverlayCanvas& canvas, const std::vector<PlacedText>& texts);

// Draws the watermark into the writer's loaded frame; returns the rectangle it may change.
sourcejpeg::PixelRect DrawSourceWatermark(sourcejpeg::SourceFrameWriter& writer, OverlayCanvas& canvas);

// One write of the loaded frame with the time stamp (an empty one draws nothing); `drawn` gets
// the rectangle it may change.
[[nodiscard]] const std::vector<std::uint8_t>& WriteSourceFrame(sourcejpeg::SourceFrameWriter& writer,
                                                                OverlayCanvas& canvas,
                                                                const std::string& timeStamp,
                                                                sourcejpeg::PixelRect& drawn);

}  // namespace camvex
