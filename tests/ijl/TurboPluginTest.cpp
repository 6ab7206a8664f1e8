// SPDX-License-Identifier: GPL-3.0-or-later
// Our own run-time JPEG library (src/ijlplugin, TurboJPEG) bound like any other: it decodes and
// encodes, and its pictures match the libjpeg path within rounding.

#include <gtest/gtest.h>

#include <ostream>

#include "IjlFixtures.h"
#include "JpegFixtures.h"

namespace camvex::ijltest {
namespace {

using test_support::MakeJpeg;
using test_support::MakeTestPattern;
using test_support::MeanAbsoluteDifference;

// Expands any bitmap to 24-bit through AssignAs24Bit, so an 8-bit gray or paletted result can be
// compared pixel by pixel with a colour one.
Bitmap As24Bit(const Bitmap& bitmap) {
    Bitmap copy;
    copy.AssignAs24Bit(bitmap);
    return copy;
}

// Decodes one stream in a fresh TJPEGImage; the flag is set per image, so false gives the libjpeg
// result even after StartUp has bound a library.
Bitmap Decode(const std::vector<std::uint8_t>& jpeg, bool ijlEnabled) {
    TJPEGImage image;
    image.SetIJLEnabled(ijlEnabled);
    image.LoadJPEG(jpeg);
    return image.DecodedBitmap();
}

// Compresses a bitmap in a fresh TJPEGImage and returns its stream, offering the work to the bound
// library only when the flag is true.
std::vector<std::uint8_t> Encode(const Bitmap& bitmap, bool ijlEnabled) {
    TJPEGImage image;
    image.SetIJLEnabled(ijlEnabled);
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

struct Picture {
    const char* name;
    int width;
    int height;
    bool gray;
};
void PrintTo(const Picture& row, std::ostream* out) { *out << row.name; }

// Each Picture row runs both tests below, and IjlTest's TearDown unbinds the library after every
// one of them.
class TurboPluginTest : public IjlTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(TurboPluginTest, DecodesLikeLibjpeg) {
    const Picture& picture = GetParam();
    const auto jpeg = MakeJpeg(picture.width, picture.height, {.gray = picture.gray});
    StartUp(OurPlugin());
    ASSERT_TRUE(UseIJL());
    // The completed-decode count belongs to the binding and outlives a single test, so it is
    // compared with its value just before, not with zero.
    const std::uint64_t before = IjlCompleted().decodes;
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    const Bitmap& decoded = image.DecodedBitmap();
    EXPECT_EQ(IjlCompleted().decodes, before + 1);
    EXPECT_TRUE(image.LastDecodeClean());
    ASSERT_EQ(decoded.Width(), picture.width);
    ASSERT_EQ(decoded.Height(), picture.height);
    EXPECT_EQ(decoded.Format(), picture.gray ? PixelFormat::Indexed8 : PixelFormat::Bgr24);
    // libjpeg quantises gray to 236 levels with dithering; the library keeps all 256.
    EXPECT_LE(MeanAbsoluteDifference(As24Bit(decoded), As24Bit(Decode(jpeg, false))),
              picture.gray ? 1.5 : 0.5);
}

// Both streams are read back by libjpeg, so only the encoders differ in the comparison.
TEST_P(TurboPluginTest, EncodesLikeLibjpeg) {
    const Picture& picture = GetParam();
    Bitmap source = MakeTestPattern(picture.width, picture.height);
    StartUp(OurPlugin());
    const std::uint64_t before = IjlCompleted().encodes;
    const auto jpeg = Encode(source, true);
    EXPECT_EQ(IjlCompleted().encodes, before + 1);
    const Bitmap throughLibrary = Decode(jpeg, false);
    const Bitmap throughLibjpeg = Decode(Encode(source, false), false);
    ASSERT_EQ(throughLibrary.Width(), picture.width);
    EXPECT_LE(MeanAbsoluteDifference(throughLibrary, throughLibjpeg), 0.5);
}

// The odd 97x61 size gives rows whose byte length is not a whole multiple of the pixel size, which
// a library writing rows at the wrong distance would get wrong.
INSTANTIATE_TEST_SUITE_P(Pictures, TurboPluginTest,
                         ::testing::Values(Picture{"colour 640x480", 640, 480, false},
                                           Picture{"colour 97x61, padded rows", 97, 61, false},
                                           Picture{"gray 64x48", 64, 48, true}));

using TurboPluginCornerTest = IjlTest;

// Corrupt data is left to libjpeg, which reports it.
TEST_F(TurboPluginCornerTest, ATruncatedFrameIsDecodedByLibjpegAndReportedUnclean) {
    // Half a stream still holds its header, so the width is known while the scan data stops early.
    auto jpeg = MakeJpeg(160, 120);
    jpeg.resize(jpeg.size() / 2);
    StartUp(OurPlugin());
    const std::uint64_t before = IjlCompleted().decodes;
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    EXPECT_EQ(image.DecodedBitmap().Width(), 160);
    EXPECT_FALSE(image.LastDecodeClean());
    // The count has not moved: the library completed no decode, so the picture came from libjpeg.
    EXPECT_EQ(IjlCompleted().decodes, before);
}

// An 8-bit bitmap reaches the library as 24-bit rows: its colours come through, not its indices.
TEST_F(TurboPluginCornerTest, APalettedBitmapKeepsItsColours) {
    // Four palette entries of distinct colours; index i has red 60*i, green 200 and blue 255-60*i,
    // so index 3 is red 180, green 200, blue 75.
    Bitmap paletted(48, 32, PixelFormat::Indexed8);
    for (int i = 0; i < 4; ++i) {
        paletted.Palette().push_back(
            PaletteEntry{static_cast<std::uint8_t>(60 * i), 200, static_cast<std::uint8_t>(255 - 60 * i), 0});
    }
    // x/12 makes bands 12 pixels wide, so the 48 columns hold each index once: columns 0 to 11 use
    // index 0, columns 36 to 47 index 3.
    for (int y = 0; y < paletted.Height(); ++y) {
        for (int x = 0; x < paletted.Width(); ++x)
            paletted.Row(y)[x] = static_cast<std::uint8_t>((x / 12) % 4);
    }
    StartUp(OurPlugin());
    const std::uint64_t before = IjlCompleted().encodes;
    const Bitmap decoded = Decode(Encode(paletted, true), false);
    EXPECT_EQ(IjlCompleted().encodes, before + 1);
    // The tolerance of 6 allows for JPEG loss at the band edges; a picture built from the indices
    // 0 to 3 instead of the palette colours would differ far more.
    EXPECT_LE(MeanAbsoluteDifference(decoded, As24Bit(paletted)), 6.0);
}

}  // namespace
}  // namespace camvex::ijltest
