// SPDX-License-Identifier: GPL-3.0-or-later
// MJPEG frames encoded from YCbCr planes: whole frames and frames joined from two bands give back
// the planes' picture at every row (a band put at the wrong rows, or chroma from the wrong rows,
// would not), at sizes that are and are not whole blocks, and the same planes give the same bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegFixtures.h"
#include "bitmap/YuvFrame.h"
#include "codec/JpegFrameEncoder.h"
#include "jpeg/YuvDecode.h"

namespace camvex {
namespace {

struct PlanesCase {
    std::string name;
    int width;
    int height;
};

void PrintTo(const PlanesCase& c, std::ostream* os) { *os << c.name; }

// Decodes a frame to YCbCr planes with libjpeg's own raw output, the reference for the encoder.
YuvFrame DecodePlanes(const std::vector<std::uint8_t>& jpeg) {
    YuvFrame frame;
    if (!jpeg::DecodeYuv420(jpeg, frame)) throw std::runtime_error("frame does not decode to planes");
    return frame;
}

// The largest mean absolute difference of one row of a plane (luma rows and chroma rows alike).
double WorstRowDifference(const YuvFrame& a, const YuvFrame& b) {
    double worst = 0;
    for (const auto plane : {YuvFrame::kY, YuvFrame::kCb, YuvFrame::kCr}) {
        const int width = plane == YuvFrame::kY ? a.Width() : (a.Width() + 1) / 2;
        const int height = plane == YuvFrame::kY ? a.Height() : (a.Height() + 1) / 2;
        for (int y = 0; y < height; ++y) {
            long sum = 0;
            for (int x = 0; x < width; ++x) sum += std::abs(a.Row(plane, y)[x] - b.Row(plane, y)[x]);
            worst = std::max(worst, static_cast<double>(sum) / width);
        }
    }
    return worst;
}

class JpegFramePlanesTest : public ::testing::TestWithParam<PlanesCase> {};

TEST_P(JpegFramePlanesTest, EveryRowComesBackAndTheBytesRepeat) {
    const PlanesCase& c = GetParam();
    std::vector<YuvFrame> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back(DecodePlanes(test_support::MakeJpeg(c.width, c.height, {.quality = 95}, f)));
    const auto encodeSequence = [&] {
        JpegFrameEncoder encoder(c.width, c.height);
        std::vector<std::vector<std::uint8_t>> out;
        // Past one gathering of tables, so whole frames and banded ones both come up.
        for (int f = 0; f < JpegFrameEncoder::kTableFrames + 2; ++f) {
            std::vector<std::uint8_t> bytes(1 << 20);
            bytes.resize(encoder.EncodePlanes(frames[static_cast<std::size_t>(f) % frames.size()], 2, bytes));
            out.push_back(std::move(bytes));
        }
        return out;
    };
    const auto first = encodeSequence();
    for (std::size_t f = 0; f < first.size(); ++f) {
        const YuvFrame decoded = DecodePlanes(first[f]);
        ASSERT_EQ(decoded.Width(), c.width);
        ASSERT_EQ(decoded.Height(), c.height);
        EXPECT_LT(WorstRowDifference(decoded, frames[f % frames.size()]), 3.0) << "frame " << f;
    }
    EXPECT_EQ(encodeSequence(), first);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegFramePlanesTest,
                         ::testing::Values(PlanesCase{"whole_blocks", 96, 64}, PlanesCase{"odd", 35, 19},
                                           PlanesCase{"one_block_row", 17, 16},
                                           PlanesCase{"lower_band_short", 200, 150}),
                         [](const ::testing::TestParamInfo<PlanesCase>& row) { return row.param.name; });

TEST(JpegFramePlanesSizeTest, PlanesOfAnotherSizeAreRefused) {
    JpegFrameEncoder encoder(32, 32);
    YuvFrame frame;
    frame.SetSize(32, 16);
    std::vector<std::uint8_t> bytes(1 << 16);
    EXPECT_THROW((void)encoder.EncodePlanes(frame, 2, bytes), std::exception);
}

}  // namespace
}  // namespace camvex
