// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing surfaces for the text laid over every written frame. The core decides what is drawn
// where; the implementation (QPainter in the Qt layer) does the glyphs.

#include <cstdint>
#include <string>

namespace camvex {

class Bitmap;

struct TextExtentPx {
    int width = 0;
    int height = 0;
};

struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class OverlayCanvas {
public:
    virtual ~OverlayCanvas() = default;
    // Starts drawing on a 24-bit bitmap, in place. The font is the default sans-serif face at
    // 8 points (11 pixels at 96 dpi), bold; the text background is transparent, so only the
    // glyphs change pixels.
    virtual void BeginDraw(Bitmap& bitmap) = 0;
    [[nodiscard]] virtual TextExtentPx TextExtent(const std::string& text) = 0;
    // (x, y) is the top-left corner of the text in pixels from the top-left corner of the bitmap.
    virtual void TextOut(int x, int y, const std::string& text, RgbColor color) = 0;
    // Ends drawing; every pixel is in the bitmap afterwards.
    virtual void EndDraw() = 0;
    // Names the renderer and the exact font it draws with: two canvases of the same name draw
    // the same pixels, so a check can draw a text again and compare.
    [[nodiscard]] virtual std::string RendererName() = 0;
};

// The user's locale formats for the time stamp.
class TimeFormatter {
public:
    virtual ~TimeFormatter() = default;
    [[nodiscard]] virtual std::string ShortDate(int year, int month, int day) const = 0;
    // The long time format without a time-zone name.
    [[nodiscard]] virtual std::string LongTime(int hour, int minute, int second) const = 0;
    // What formats the two, so that the same texts can be made again elsewhere: the locale's name
    // and the date and time format patterns.
    [[nodiscard]] virtual std::string LocaleName() const = 0;
    [[nodiscard]] virtual std::string DateFormat() const = 0;
    [[nodiscard]] virtual std::string TimeFormat() const = 0;
};

}  // namespace camvex
