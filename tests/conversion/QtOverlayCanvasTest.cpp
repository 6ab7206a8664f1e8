// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiApplication.h"
#include "QtOverlayCanvas.h"
#include "QtTimeFormatter.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "conversion/Overlay.h"

namespace camvex {
namespace {

// Draws the overlay onto Bgr24 bitmaps with QtOverlayCanvas and checks where pixels change, how
// text is measured and that indexed bitmaps are refused; it also checks QtTimeFormatter's locale
// formats and the date-only stamp at exact midnight. SetUpTestSuite makes sure a GUI application
// exists once before any canvas in the suite is built. Gray writes 3 bytes per pixel in each row
// and leaves the bytes past them, the row padding, as the Bitmap made them.
class QtOverlayCanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }

    static Bitmap Gray(int width, int height, std::uint8_t level) {
        Bitmap bitmap(width, height, PixelFormat::Bgr24);
        for (int y = 0; y < height; ++y) std::fill_n(bitmap.Row(y), 3 * width, level);
        return bitmap;
    }
};

TEST_F(QtOverlayCanvasTest, DrawsIntoTheBitmapsOwnRowsOnlyWhereTheTextIs) {
    // An odd width gives rows with padding, which must be left alone.
    Bitmap bitmap = Gray(161, 120, 0x80);
    // The data pointer is kept to check that drawing changes the bitmap in place rather than
    // swapping in a new buffer.
    const std::uint8_t* before = bitmap.Data();
    QtOverlayCanvas canvas;
    DrawOverlay(canvas, bitmap, "04.05.2006 10:00:00");
    EXPECT_EQ(bitmap.Data(), before);
    // The stamp's measured box bounds the area where it may draw; its height is checked against a
    // range, not an exact font size.
    const TextExtentPx stamp = canvas.TextExtent("04.05.2006 10:00:00");
    EXPECT_GT(stamp.width, 40);
    EXPECT_GE(stamp.height, 11);
    EXPECT_LE(stamp.height, 16);

    int white = 0;
    int black = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const bool changed = row[3 * x] != 0x80 || row[3 * x + 1] != 0x80 || row[3 * x + 2] != 0x80;
            // Changed pixels are allowed only in the top 20 rows or in the stamp's box widened by
            // 2 pixels toward the top left of the bottom-right corner.
            const bool inWatermark = y < 20;
            const bool inStamp =
                y >= bitmap.Height() - stamp.height - 2 && x >= bitmap.Width() - stamp.width - 2;
            if (changed) {
                EXPECT_TRUE(inWatermark || inStamp) << x << "," << y;
            }
            // Pure white counts text pixels and dark ones the shadow, so the thresholds below
            // prove that both were drawn.
            white += row[3 * x] == 0xFF && row[3 * x + 1] == 0xFF && row[3 * x + 2] == 0xFF;
            black += row[3 * x] < 0x40 && row[3 * x + 1] < 0x40 &&
                     row[3 * x + 2] < 0x40;  // the shadow, antialiased
        }
        // With width 161 each row holds 483 pixel bytes; any bytes from there up to the stride are
        // padding and must still be zero.
        for (std::size_t pad = 3 * static_cast<std::size_t>(bitmap.Width()); pad < bitmap.Stride(); ++pad) {
            EXPECT_EQ(row[pad], 0) << "padding of row " << y;
        }
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 20);
    // The shadow stops one pixel short of the bottom and right edges.
    for (int x = 0; x < bitmap.Width(); ++x) {
        const std::uint8_t* bottom = bitmap.Row(bitmap.Height() - 1);
        EXPECT_EQ(bottom[3 * x], 0x80) << x;
    }
}

// Texts measured again, after more others than the canvas remembers, measure as a canvas that
// measures each once: the widths follow the text, whatever was measured before.
TEST_F(QtOverlayCanvasTest, ATextMeasuresTheSameWhateverWasMeasuredBefore) {
    std::vector<std::string> texts;
    // Twelve texts, from one W plus "i" to twelve W's plus "i", so each has its own width.
    for (int i = 0; i < 12; ++i) texts.push_back(std::string(static_cast<std::size_t>(i + 1), 'W') + "i");
    std::vector<int> alone;
    for (const std::string& text : texts) alone.push_back(QtOverlayCanvas().TextExtent(text).width);
    QtOverlayCanvas canvas;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Since 5 and 12 share no factor, this visits every text once per round in a scattered
            // order shifted by the round: round 0 gives 0, 5, 10, 3, 8 and so on.
            const std::size_t at = (i * 5 + static_cast<std::size_t>(round)) % texts.size();
            EXPECT_EQ(canvas.TextExtent(texts[at]).width, alone[at]) << texts[at];
            // Measured twice in a row, so a text that was just measured must give the same width
            // as one measured by a fresh canvas.
            EXPECT_EQ(canvas.TextExtent(texts[at]).width, alone[at]) << texts[at];
        }
    }
    // The widths must really differ; with equal widths the comparisons above would pass whatever
    // was remembered.
    EXPECT_LT(alone.front(), alone.back());
}

TEST_F(QtOverlayCanvasTest, RefusesIndexedBitmaps) {
    Bitmap bitmap(8, 8, PixelFormat::Indexed8);
    QtOverlayCanvas canvas;
    // Only pixel formats the canvas can draw on are accepted; an Indexed8 bitmap throws as soon as
    // drawing begins.
    EXPECT_THROW(canvas.BeginDraw(bitmap), EInvalidGraphicOperation);
}

TEST(QtTimeFormatter, LeavesOutTheTimeZone) {
    // The time-zone letters and the space before them are dropped; quoted literal text such as
    // 'Uhr' stays.
    EXPECT_EQ(QtTimeFormatter::WithoutTimeZone("HH:mm:ss t"), "HH:mm:ss");
    EXPECT_EQ(QtTimeFormatter::WithoutTimeZone("h:mm:ss AP t"), "h:mm:ss AP");
    EXPECT_EQ(QtTimeFormatter::WithoutTimeZone("HH 'Uhr' mm tttt"), "HH 'Uhr' mm");
}

TEST(QtTimeFormatter, FormatsInTheGivenLocale) {
    const QtTimeFormatter german{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(german.ShortDate(2006, 5, 4), "04.05.06");
    EXPECT_EQ(german.LongTime(10, 11, 12), "10:11:12");
}

TEST(QtTimeFormatter, OnlyExactlyMidnightStampsTheDateAlone) {
    const QtTimeFormatter german{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(CaptureTimeText(german, EncodeDateTime({2006, 5, 6, 0, 0, 0, 0})), "06.05.06");
    // 300 ms past midnight is not exactly midnight, so the time is added to the date.
    EXPECT_EQ(CaptureTimeText(german, EncodeDateTime({2006, 5, 6, 0, 0, 0, 300})), "06.05.06 00:00:00");
}

}  // namespace
}  // namespace camvex
