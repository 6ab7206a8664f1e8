// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/Bitmap.h"

#include <gtest/gtest.h>

#include "base/Errors.h"

namespace camvex {
namespace {

// The stride is width times bytes per pixel, rounded up to a multiple of 4. For example, 321 × 3 =
// 963 becomes 964, and 5 indexed pixels become 8. The size is the stride times 3 rows.
TEST(Bitmap, RowsArePaddedToFourBytes) {
    struct Case {
        int width;
        PixelFormat format;
        std::size_t stride;
    };
    const Case cases[] = {{640, PixelFormat::Bgr24, 1920}, {321, PixelFormat::Bgr24, 964},
                          {1, PixelFormat::Bgr24, 4},      {5, PixelFormat::Indexed8, 8},
                          {4, PixelFormat::Indexed8, 4},   {0, PixelFormat::Bgr24, 0}};
    for (const Case& c : cases) {
        Bitmap bitmap(c.width, 3, c.format);
        EXPECT_EQ(bitmap.Stride(), c.stride) << c.width;
        EXPECT_EQ(bitmap.SizeBytes(), c.stride * 3);
    }
}

TEST(Bitmap, InfoHeaderDescribesThePixels) {
    const Bitmap bitmap(640, 480, PixelFormat::Bgr24);
    const BitmapInfoHeader header = bitmap.InfoHeader();
    // 640 × 3 = 1920 needs no padding, so 1920 × 480 = 921600.
    EXPECT_EQ(header.biSizeImage, 921600u);
    const auto bytes = header.ToBytes();
    // Byte 0 holds the header size (40), bytes 4 and 5 hold the width little-endian, and byte 14
    // holds the bit count.
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 640);
    EXPECT_EQ(bytes[14], 24);
}

TEST(Bitmap, RefusesSizesBeyondTheLimit) {
    Bitmap bitmap;
    EXPECT_THROW(bitmap.SetSize(60000, 60000), EInvalidGraphic);
    EXPECT_THROW(bitmap.SetSize(-1, 10), EInvalidGraphic);
    // 16384 × 16384 = 268,435,456 pixels; after all three refusals the bitmap is still empty.
    EXPECT_THROW(bitmap.SetSize(16384, 16384), EInvalidGraphic);  // 268 megapixels
    EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, AssignAs24BitExpandsThePalette) {
    Bitmap gray(3, 2, PixelFormat::Indexed8);
    gray.Palette() = {{0, 0, 0, 0}, {10, 20, 30, 0}};
    gray.Row(1)[2] = 1;
    gray.Row(0)[0] = 200;  // beyond the palette: black
    Bitmap work;
    work.AssignAs24Bit(gray);
    ASSERT_EQ(work.Format(), PixelFormat::Bgr24);
    ASSERT_EQ(work.Width(), 3);
    // Pixel 2 of row 1 occupies bytes 6 to 8, which take the three values of palette entry 1 in
    // order.
    EXPECT_EQ(work.Row(1)[6], 10);
    EXPECT_EQ(work.Row(1)[7], 20);
    EXPECT_EQ(work.Row(1)[8], 30);
    EXPECT_EQ(work.Row(0)[0], 0);
}

}  // namespace
}  // namespace camvex

namespace camvex {
namespace {

// Assigning from a default-constructed Bitmap leaves the target empty, with zero bytes.
TEST(Bitmap, AssignAs24BitFromAnEmptyBitmapEmptiesTheTarget) {
    Bitmap work(8, 8, PixelFormat::Bgr24);
    work.AssignAs24Bit(Bitmap());
    EXPECT_TRUE(work.Empty());
    EXPECT_EQ(work.SizeBytes(), 0u);
}

}  // namespace
}  // namespace camvex
