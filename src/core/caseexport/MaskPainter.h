// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hides a rectangle of a picture: a solid dark fill, or a pixelation into coarse cells (each cell
// the average of its pixels), too coarse to recognise a face or a number plate.

#include "bitmap/Bitmap.h"
#include "caseexport/CaseWindow.h"

namespace camvex::caseexport {

// The colour of a filled mask (blue, green, red).
inline constexpr std::uint8_t kMaskFill[3] = {0x20, 0x20, 0x20};

// Paints the mask `rect` (picture coordinates) onto `pixels`, a 24-bit piece of the picture whose top
// left pixel is the picture's (left, top); what lies outside the piece is left alone. Pixelation
// cells start at the rectangle's top left corner; a cell the piece cuts is averaged over its part
// within the piece, so callers hand in pieces that hold whole masks.
void PaintMask(Bitmap& pixels, int left, int top, const sourcejpeg::PixelRect& rect, MaskStyle style);

}  // namespace camvex::caseexport
