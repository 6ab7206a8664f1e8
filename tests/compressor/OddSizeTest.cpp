// SPDX-License-Identifier: GPL-3.0-or-later
// Frame sizes a codec's chroma subsampling cannot take: the failure says why, and codecs that take
// odd sizes write them whole.

#include <gtest/gtest.h>

#include <ostream>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "compressor/CompressorList.h"
#include "general/Errors.h"

namespace {

using camvex::TCompressor;

struct OddSizeCase {
    const char* codec;
    int width;
    int height;
    const char* failure;  // empty: the file is written and decodes at this size
};

void PrintTo(const OddSizeCase& c, std::ostream* out) {
    *out << c.codec << " " << c.width << "x" << c.height;
}

class OddSizeTest : public camvex::test_support::CompressorSuite<::testing::TestWithParam<OddSizeCase>> {};

TEST_P(OddSizeTest, FailsWithTheReasonOrWritesThePictureWhole) {
    const OddSizeCase& c = GetParam();
    const TCompressor* listed = camvex::FindCompressor(c.codec);
    ASSERT_NE(listed, nullptr);
    TCompressor compressor(listed->Info());
    compressor.SetFrameRate(10);
    const camvex::Bitmap bitmap = avitest::PatternFrame(c.width, c.height, 0);
    const avitest::TempDir folder;
    const auto file = folder.Path() / "odd.avi";
    std::string failure;
    try {
        compressor.PrepareCompressor(bitmap);
        compressor.BeginAVI(file);
        compressor.CompressBegin();
        compressor.CompressBitmap(bitmap);
        compressor.WriteFrame();
        compressor.EndAVI();
    } catch (const camvex::Exception& error) {
        failure = error.Message();
    }
    EXPECT_EQ(failure, c.failure);
    if (failure.empty()) {
        const auto stream = avitest::Probe(file);
        ASSERT_TRUE(stream.has_value());
        EXPECT_EQ(stream->width, c.width);
        EXPECT_EQ(stream->height, c.height);
        EXPECT_EQ(stream->decodedFrames, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OddSizeTest,
    ::testing::Values(
        OddSizeCase{"libx264", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: libx264 needs an "
                    "even width and height; the frames are 351 x 263"},
        OddSizeCase{"libx264", 351, 264,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: libx264 needs an "
                    "even width; the frames are 351 x 264"},
        OddSizeCase{"libx264", 352, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: libx264 needs an "
                    "even height; the frames are 352 x 263"},
        OddSizeCase{"libx264", 352, 264, ""}, OddSizeCase{"mpeg4", 351, 263, ""},
        OddSizeCase{"mjpeg", 351, 263, ""}));

}  // namespace
