#pragma once
// The overlay's texts on a frame of 4:2:0 YCbCr planes. The canvas draws on 24-bit bitmaps, so each
// group of texts (the watermark, the time stamp) is drawn on a small 24-bit copy of its corner of
// the frame, and only what the glyphs changed goes back into the planes: luma per pixel, chroma
// per 2 x 2 block as the mean of its four pixels (what the encoder makes of 24-bit rows). Every
// other sample stays exactly as decoded.

#include <string>

#include "bitmap/Bitmap.h"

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
    template <class Texts>
    void DrawGroup(OverlayCanvas& canvas, YuvFrame& frame, const Texts& texts);
    void CopyOut(const YuvFrame& frame, const Rect& rect);
    void CopyBackChanged(YuvFrame& frame, const Rect& rect) const;

    Bitmap patch_;     // the corner as 24 bits, drawn on
    Bitmap original_;  // the same before drawing
};

}  // namespace camvex
