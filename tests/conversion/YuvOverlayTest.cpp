// SPDX-License-Identifier: GPL-3.0-or-later
// The texts drawn on YCbCr planes look as they do on the 24-bit picture: the same pixels change,
// to the same brightness, white stays white and the shadow black, and nothing else moves; at odd
// frame sizes and with texts that run over the frame's edges too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "GuiApplication.h"
#include "JpegFixtures.h"
#include "QtOverlayCanvas.h"
#include "bitmap/Bitmap.h"
#include "bitmap/YuvFrame.h"
#include "conversion/Overlay.h"
#include "conversion/YuvOverlay.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

struct OverlayCase {
    std::string name;
    int width;
    int height;
    std::string timeStamp;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

int LumaOf(const std::uint8_t* bgr) { return (299 * bgr[2] + 587 * bgr[1] + 114 * bgr[0] + 500) / 1000; }

class YuvOverlayTest : public ::testing::TestWithParam<OverlayCase> {
protected:
    static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }
};

TEST_P(YuvOverlayTest, LooksAsOnTheBitmap) {
    const OverlayCase& c = GetParam();
    TJPEGImage image;
    image.LoadJPEG(test_support::MakeJpeg(c.width, c.height, {.quality = 95}));
    YuvFrame planes;
    ASSERT_TRUE(image.DecodeYuv420(planes));
    const YuvFrame before = planes;
    Bitmap bitmap = image.DecodedBitmap();
    const Bitmap bitmapBefore = bitmap;

    QtOverlayCanvas canvas;
    DrawOverlay(canvas, bitmap, c.timeStamp);
    YuvOverlay overlay;
    overlay.Draw(canvas, planes, c.timeStamp);

    const auto bitmapChanged = [&](int x, int y) {
        return std::equal(bitmap.Row(y) + 3 * x, bitmap.Row(y) + 3 * x + 3, bitmapBefore.Row(y) + 3 * x) ==
               false;
    };
    const auto bitmapChangedNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < c.width && ny < c.height && bitmapChanged(nx, ny)) return true;
            }
        }
        return false;
    };
    int changedPixels = 0;
    int strayLuma = 0;
    int wrongBrightness = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const int luma = planes.Row(YuvFrame::kY, y)[x];
            changedPixels += bitmapChanged(x, y);
            if (luma != before.Row(YuvFrame::kY, y)[x] && !bitmapChangedNear(x, y)) ++strayLuma;
            // Where the texts are, the brightness is theirs (elsewhere the two pictures differ by
            // their decoders' chroma upsampling only); the 24-bit picture clips colours near the
            // ends of its range, which the planes do not, so a few levels may part them.
            if (bitmapChanged(x, y) && std::abs(luma - LumaOf(bitmap.Row(y) + 3 * x)) > 12) ++wrongBrightness;
        }
    }
    EXPECT_GT(changedPixels, 50);
    EXPECT_EQ(strayLuma, 0);
    EXPECT_EQ(wrongBrightness, 0);

    // Chroma: untouched blocks keep their samples.
    int strayChroma = 0;
    int colouredText = 0;
    int grayBlocks = 0;
    for (int y = 0; y + 1 < c.height; y += 2) {
        for (int x = 0; x + 1 < c.width; x += 2) {
            const int blue = planes.Row(YuvFrame::kCb, y / 2)[x / 2];
            const int red = planes.Row(YuvFrame::kCr, y / 2)[x / 2];
            const bool changed = blue != before.Row(YuvFrame::kCb, y / 2)[x / 2] ||
                                 red != before.Row(YuvFrame::kCr, y / 2)[x / 2];
            bool near = false;
            // A block the texts cover entirely in their own grays (white, shadow, or white
            // over shadow) has no colour left.
            bool textGray = true;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    near = near || bitmapChangedNear(x + dx, y + dy);
                    const std::uint8_t* bgr = bitmap.Row(y + dy) + 3 * (x + dx);
                    textGray =
                        textGray && bitmapChanged(x + dx, y + dy) && bgr[0] == bgr[1] && bgr[1] == bgr[2];
                }
            }
            if (changed && !near) ++strayChroma;
            if (textGray) {
                ++grayBlocks;
                // Up to the few levels a clipped background colour costs (as for the luma).
                if (std::abs(blue - 128) > 6 || std::abs(red - 128) > 6) ++colouredText;
            }
        }
    }
    EXPECT_EQ(strayChroma, 0);
    EXPECT_GT(grayBlocks, 0);
    EXPECT_EQ(colouredText, 0) << "of " << grayBlocks << " blocks of text grays";
}

INSTANTIATE_TEST_SUITE_P(Frames, YuvOverlayTest,
                         ::testing::Values(OverlayCase{"even", 160, 120, "04.05.2006 10:00:00"},
                                           OverlayCase{"odd", 161, 121, "04.05.2006 10:00:00 [2/3]"},
                                           OverlayCase{"watermark_only", 97, 45, ""},
                                           OverlayCase{"texts_past_the_edges", 41, 17,
                                                       "04.05.2006 10:00:00"}),
                         [](const ::testing::TestParamInfo<OverlayCase>& row) { return row.param.name; });

}  // namespace
}  // namespace camvex
