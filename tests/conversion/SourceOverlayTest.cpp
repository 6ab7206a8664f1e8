// SPDX-License-Identifier: GPL-3.0-or-later
// The overlay of source-preserving frames with the real (Qt) canvas: the texts land where
// DrawOverlay puts them, and the rectangles the writer is told about hold every changed pixel.

#include <gtest/gtest.h>

#include <algorithm>

#include "GuiApplication.h"
#include "QtOverlayCanvas.h"
#include "SourceJpegFixtures.h"
#include "bitmap/Bitmap.h"
#include "conversion/Overlay.h"
#include "conversion/SourceOverlay.h"

namespace camvex {
namespace {

using sourcejpeg::PixelRect;

class SourceOverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }
};

bool Inside(const PixelRect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

TEST_F(SourceOverlayTest, DrawOverlayChangesNoPixelOutsideTheTextRects) {
    QtOverlayCanvas canvas;
    const std::string stamp = "04.05.2006 10:00:00 [12/25]";
    Bitmap bitmap(400, 300, PixelFormat::Bgr24);
    for (int y = 0; y < 300; ++y) std::fill_n(bitmap.Row(y), 3 * 400, 0x80);
    DrawOverlay(canvas, bitmap, stamp);
    const PixelRect watermark = TextsRect(canvas, WatermarkTexts());
    const PixelRect timeStamp = TextsRect(canvas, TimeStampTexts(canvas, 400, 300, stamp));
    int changedInside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool changed = bitmap.Row(y)[3 * x] != 0x80 || bitmap.Row(y)[3 * x + 1] != 0x80;
            if (Inside(watermark, x, y) || Inside(timeStamp, x, y)) {
                changedInside += changed ? 1 : 0;
            } else {
                ASSERT_FALSE(changed) << "pixel (" << x << ", " << y << ") changed outside the text rects";
            }
        }
    }
    EXPECT_GT(changedInside, 200);
}

TEST_F(SourceOverlayTest, SourcePreservingFrameShowsTheOverlayWhereDrawOverlayPutsIt) {
    QtOverlayCanvas canvas;
    const std::string stamp = "04.05.2006 10:00:00 [3/7]";
    const std::vector<std::uint8_t> source =
        test_support::MakeSourceJpeg(test_support::MakeStreetPicture(768, 576), {"4:2:0", 2, 2});
    sourcejpeg::SourceFrameWriter writer;
    ASSERT_EQ(writer.Load(source), sourcejpeg::Fallback::None);
    const PixelRect watermark = DrawSourceWatermark(writer, canvas);
    PixelRect drawn;
    const Bitmap written = test_support::DecodePlain(WriteSourceFrame(writer, canvas, stamp, drawn));

    const Bitmap plain = test_support::DecodePlain(source);
    Bitmap reference = plain;
    DrawOverlay(canvas, reference, stamp);
    // Inside the texts the frame differs from the reference by the re-quantisation only, far less
    // than from the picture without texts (or from texts a pixel off).
    const auto meanDifference = [&](const Bitmap& other, const PixelRect& rect, int shift) {
        // The rectangles include the glyphs' overhang and may reach past the picture's edges.
        const int top = std::max(rect.y, 0);
        const int bottom = std::min(rect.y + rect.height, written.Height());
        const int left = std::max(rect.x, 0);
        const int right = std::min(rect.x + rect.width, written.Width());
        double difference = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const int sx = std::clamp(x + shift, 0, other.Width() - 1);
                for (int c = 0; c < 3; ++c)
                    difference += std::abs(written.Row(y)[3 * x + c] - other.Row(y)[3 * sx + c]);
            }
        }
        return difference / (3.0 * (right - left) * (bottom - top));
    };
    for (const PixelRect& rect : {watermark, drawn}) {
        const double aligned = meanDifference(reference, rect, 0);
        EXPECT_LT(aligned, 0.5 * meanDifference(plain, rect, 0));
        EXPECT_LT(aligned, meanDifference(reference, rect, 1));
    }
}

}  // namespace
}  // namespace camvex
