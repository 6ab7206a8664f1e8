// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The overlay's texts on a frame of 4:2:0 YCbCr planes. The canvas draws on 24-bit bitmaps, so each
// group of texts (the watermark, the time stamp) is drawn on a small 24-bit copy of its corner of
// the frame, and only what the glyphs changed goes back into the planes: luma per pixel, chroma
// per 2 x 2 block as the mean over its four pixels (what the encoder makes of 24-bit rows). Every
// other sample stays exactly as decoded. What goes back is the change the glyphs made to a
// pixel, added to the decoded sample: the 24-bit copy loses what its colour range clips, the
// change does not.

#include <string>
#include <vector>

#include "bitmap/Bitmap.h"
#include "conversion/Overlay.h"

namespace camvex {

class OverlayCanvas;
class YuvFrame;

class YuvOverlay {
public:
    // Draws the watermark and, unless timeStamp is empty, the time stamp, where DrawOverlay puts
    // them on a 24-bit bitmap of the frame's size.
    void Draw(OverlayCanvas& canvas, YuvFrame& frame, const std::string& timeStamp);

    // Pixels around a text's extent that its glyphs may still reach (bold strokes, shadows).
    static constexpr int kGlyphMarginPx = 3;

private:
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;  // exclusive
        int bottom = 0;
    };
    [[nodiscard]] static Rect RectOf(OverlayCanvas& canvas, const YuvFrame& frame,
                                     const std::vector<PlacedText>& texts);
    void DrawTexts(OverlayCanvas& canvas, YuvFrame& frame, const std::vector<PlacedText>& texts,
                   const Rect& rect);
    void CopyOut(const YuvFrame& frame, const Rect& rect);
    void CopyBackChanged(YuvFrame& frame, const Rect& rect) const;

    Bitmap patch_;     // the corner as 24 bits, drawn on
    Bitmap original_;  // the same before drawing
};

}  // namespace camvex
