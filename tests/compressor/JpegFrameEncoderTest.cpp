// SPDX-License-Identifier: GPL-3.0-or-later
// MJPEG frames from libjpeg-turbo: frames that take the tables of an earlier, much plainer frame
// (symbols it never used) still encode and decode, every frame carries the quantisation table of
// its quantiser, and a sequence comes out the same twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bitmap/Bitmap.h"
#include "codec/JpegFrameEncoder.h"
#include "jpeg/TJPEGImage.h"

namespace {

using camvex::Bitmap;
using camvex::JpegFrameEncoder;

constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;

// Frame 0 is flat grey (its tables know only a few symbols); the others are noise over a ramp,
// which needs long runs, big sizes and every DC size.
Bitmap Frame(int index) {
    Bitmap bitmap(kPictureWidth, kPictureHeight, camvex::PixelFormat::Bgr24);
    std::mt19937 random(static_cast<unsigned>(index));
    for (int y = 0; y < kPictureHeight; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < kPictureWidth; ++x) {
            // Grey noise: 4:2:0 keeps its detail in luma.
            const auto value = static_cast<std::uint8_t>(((x * 2 + y * index) % 192) + random() % 64);
            for (int channel = 0; channel < 3; ++channel) row[x * 3 + channel] = index == 0 ? 128 : value;
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> Encode(JpegFrameEncoder& encoder, const Bitmap& frame, int quantiser) {
    std::vector<std::uint8_t> out(1 << 20);
    out.resize(encoder.Encode(frame.Row(0), static_cast<std::ptrdiff_t>(frame.Stride()), quantiser, out));
    return out;
}

// The first quantisation table of a JPEG (natural order), from its DQT segment.
std::vector<unsigned> QuantisationTableOf(const std::vector<std::uint8_t>& jpeg) {
    static constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    for (std::size_t i = 2; i + 4 < jpeg.size();) {
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == 0xDB && i + 5 + 64 <= jpeg.size()) {
            std::vector<unsigned> table(64);
            for (int k = 0; k < 64; ++k)
                table[static_cast<std::size_t>(kZigZag[k])] = jpeg[i + 5 + static_cast<std::size_t>(k)];
            return table;
        }
        i += 2 + length;
    }
    return {};
}

double MeanError(const Bitmap& a, const Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth * 3; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    }
    return sum / (kPictureWidth * kPictureHeight * 3);
}

TEST(JpegFrameEncoder, FramesBetweenGatheringsDecodeAndCarryTheirQuantiser) {
    JpegFrameEncoder encoder(kPictureWidth, kPictureHeight);
    for (int index = 0; index < JpegFrameEncoder::kTableFrames + 2; ++index) {
        SCOPED_TRACE(index);
        const Bitmap frame = Frame(index);
        const int quantiser = 1 + index % 31;
        const std::vector<std::uint8_t> jpeg = Encode(encoder, frame, quantiser);
        EXPECT_EQ(QuantisationTableOf(jpeg), JpegFrameEncoder::QuantisationTable(quantiser));
        camvex::TJPEGImage image;
        image.LoadJPEG(jpeg);
        const Bitmap& decoded = image.DecodedBitmap();
        ASSERT_EQ(decoded.Width(), kPictureWidth);
        ASSERT_EQ(decoded.Height(), kPictureHeight);
        // Coarse quantisers lose much of the noise; the picture is still the one given.
        EXPECT_LT(MeanError(frame, decoded), 4.0 + quantiser * 1.5);
    }
}

TEST(JpegFrameEncoder, QuantisationTableFollowsTheScale) {
    // 5/4 of libavcodec's MJPEG steps at quantiser 4 (8, 8, 9, ..., 41 as read from one of its
    // files), rounded down; the DC step stays 8.
    const std::vector<unsigned> table = JpegFrameEncoder::QuantisationTable(4);
    EXPECT_EQ(table[0], 8u);
    EXPECT_EQ(table[1], 10u);
    EXPECT_EQ(table[2], 11u);
    EXPECT_EQ(table[63], 51u);
    for (unsigned step : JpegFrameEncoder::QuantisationTable(31)) EXPECT_LE(step, 255u);
    for (unsigned step : JpegFrameEncoder::QuantisationTable(1)) EXPECT_GE(step, 1u);
}

TEST(JpegFrameEncoder, SameSequenceGivesTheSameBytes) {
    JpegFrameEncoder first(kPictureWidth, kPictureHeight);
    JpegFrameEncoder second(kPictureWidth, kPictureHeight);
    for (int index = 0; index < JpegFrameEncoder::kTableFrames + 3; ++index) {
        const Bitmap frame = Frame(index % 5);
        EXPECT_EQ(Encode(first, frame, 4), Encode(second, frame, 4)) << index;
    }
}

// A frame joined from two bands holds the same quantised coefficients as one encoded whole, so
// it decodes to the very same pixels; at 1080 rows the lower band has half an MCU row less.
TEST(JpegFrameEncoder, FrameJoinedFromBandsDecodesLikeTheWholeFrame) {
    for (const int height : {kPictureHeight, 1080, 40}) {
        SCOPED_TRACE(height);
        Bitmap frame(kPictureWidth, height, camvex::PixelFormat::Bgr24);
        std::mt19937 random(7);
        for (int y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < frame.Stride(); ++x)
                frame.Row(y)[x] = static_cast<std::uint8_t>(random());
        }
        JpegFrameEncoder encoder(kPictureWidth, height);
        camvex::TJPEGImage whole;
        whole.LoadJPEG(Encode(encoder, frame, 3));  // the first frame gathers its tables, unsplit
        camvex::TJPEGImage joined;
        joined.LoadJPEG(Encode(encoder, frame, 3));
        const Bitmap& a = whole.DecodedBitmap();
        const Bitmap& b = joined.DecodedBitmap();
        ASSERT_EQ(b.Height(), height);
        for (int y = 0; y < height; ++y) {
            ASSERT_TRUE(std::equal(a.Row(y), a.Row(y) + kPictureWidth * 3, b.Row(y))) << "row " << y;
        }
    }
}

TEST(JpegFrameEncoder, FrameTooLargeForTheBufferFailsAndTheNextOneEncodes) {
    JpegFrameEncoder encoder(kPictureWidth, kPictureHeight);
    const Bitmap frame = Frame(3);
    std::vector<std::uint8_t> tiny(100);
    EXPECT_THROW((void)encoder.Encode(frame.Row(0), static_cast<std::ptrdiff_t>(frame.Stride()), 4, tiny),
                 camvex::Exception);
    EXPECT_FALSE(Encode(encoder, frame, 4).empty());
}

}  // namespace
