// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/SourceOverlay.h"

#include <algorithm>

#include "bitmap/Bitmap.h"

namespace camvex {
namespace {

// Pixels added on each side of the texts' box, for glyph parts that fall outside their measured
// extent.
constexpr int kGlyphOverhang = 2;

// Pairs BeginDraw with EndDraw, so the canvas ends drawing even when TextOut throws.
class BandSession {
public:
    BandSession(OverlayCanvas& canvas, Bitmap& band) : canvas_(canvas) { canvas_.BeginDraw(band); }
    ~BandSession() { canvas_.EndDraw(); }
    BandSession(const BandSession&) = delete;
    BandSession& operator=(const BandSession&) = delete;

private:
    OverlayCanvas& canvas_;
};

sourcejpeg::BandPainter TextPainter(OverlayCanvas& canvas, const std::vector<PlacedText>& texts) {
    // The painter holds references to canvas and texts, so both must outlive every call of it;
    // positions move from frame to band, e.g. a text at x 100 in a band whose left is 96 is drawn
    // at 4.
    return [&canvas, &texts](Bitmap& band, int left, int top) {
        BandSession session(canvas, band);
        for (const PlacedText& placed : texts)
            canvas.TextOut(placed.x - left, placed.y - top, placed.text, placed.color);
    };
}

}  // namespace

sourcejpeg::PixelRect TextsRect(OverlayCanvas& canvas, const std::vector<PlacedText>& texts) {
    // No texts give a default rect.
    if (texts.empty()) return {};
    int left = texts.front().x, top = texts.front().y, right = left, bottom = top;
    for (const PlacedText& placed : texts) {
        const TextExtentPx extent = canvas.TextExtent(placed.text);
        left = std::min(left, placed.x);
        top = std::min(top, placed.y);
        right = std::max(right, placed.x + extent.width);
        bottom = std::max(bottom, placed.y + extent.height);
    }
    // One text at (10, 20) with extent 50 x 11 gives the rect x 8, y 18, 54 wide and 15 high.
    return {left - kGlyphOverhang, top - kGlyphOverhang, right - left + 2 * kGlyphOverhang,
            bottom - top + 2 * kGlyphOverhang};
}

sourcejpeg::PixelRect DrawSourceWatermark(sourcejpeg::SourceFrameWriter& writer, OverlayCanvas& canvas) {
    const std::vector<PlacedText> texts = WatermarkTexts();
    const sourcejpeg::PixelRect rect = TextsRect(canvas, texts);
    writer.DrawFixed(rect, TextPainter(canvas, texts));
    return rect;
}

const std::vector<std::uint8_t>& WriteSourceFrame(sourcejpeg::SourceFrameWriter& writer,
                                                  OverlayCanvas& canvas, const std::string& timeStamp,
                                                  sourcejpeg::PixelRect& drawn) {
    const sourcejpeg::BlockLayout& layout = writer.Layout();
    const std::vector<PlacedText> texts = TimeStampTexts(canvas, layout.width, layout.height, timeStamp);
    // drawn is set before the frame is written, to the box the time-stamp texts cover.
    drawn = TextsRect(canvas, texts);
    return writer.Write(drawn, TextPainter(canvas, texts));
}

}  // namespace camvex
