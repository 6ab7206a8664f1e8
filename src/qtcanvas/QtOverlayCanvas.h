// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The overlay canvas over QPainter. The QImage it paints on wraps the bitmap's own rows
// (blue-green-red, the bitmap's padded stride), so drawing changes the frame in place, no copy.
// Needs a QGuiApplication (fonts).

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "conversion/OverlayCanvas.h"

namespace camvex {

class QtOverlayCanvas : public OverlayCanvas {
public:
    QtOverlayCanvas();

    void BeginDraw(Bitmap& bitmap) override;
    [[nodiscard]] TextExtentPx TextExtent(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text, RgbColor color) override;
    void EndDraw() override;
    // The Qt version, the font's family, style and pixel size and a digest of its header table
    // (which carries the font file's revision and checksum).
    [[nodiscard]] std::string RendererName() override;

    // The overlay font: the default sans-serif face, bold, 8 points at 96 dpi (11 pixels).
    [[nodiscard]] static QFont OverlayFont();

private:
    QFont font_;
    QFontMetrics metrics_;
    std::optional<QImage> image_;
    std::optional<QPainter> painter_;
    // The last texts measured: the watermark is measured for every frame and a time stamp
    // twice, where measuring lays the text out and shapes it anew each time.
    struct Measured {
        std::string text;
        TextExtentPx extent;
    };
    std::array<std::optional<Measured>, 8> measured_;
    std::size_t nextMeasured_ = 0;
};

}  // namespace camvex
