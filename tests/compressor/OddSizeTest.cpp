// SPDX-License-Identifier: GPL-3.0-or-later
// Frame sizes a codec's chroma subsampling cannot take: the failure says why, and codecs that take
// odd sizes write them whole.

#include <gtest/gtest.h>

#include <ostream>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"

namespace {

using camvex::TCompressor;

// One table row: a codec looked up by short name, a frame size, and the exact message the write
// must fail with. An empty message means every step must succeed, and ffprobe must then read back
// one decoded frame at exactly that size.
struct OddSizeCase {
    const char* codec;
    int width;
    int height;
    const char* failure;  // empty: the file is written and decodes at this size
};

// gtest prints each row as codec and size, such as "libx264 351x263", so a failing case names
// itself instead of showing raw struct bytes.
void PrintTo(const OddSizeCase& c, std::ostream* out) {
    *out << c.codec << " " << c.width << "x" << c.height;
}

// The compressor setup comes from CompressorSuite, and the rows come from the table at the end of
// the file.
class OddSizeTest : public camvex::test_support::CompressorSuite<::testing::TestWithParam<OddSizeCase>> {};

TEST_P(OddSizeTest, FailsWithTheReasonOrWritesThePictureWhole) {
    const OddSizeCase& c = GetParam();
    // A separate TCompressor is built from the listed one's Info, so the frame rate and open state
    // set here belong to this copy and not to the object in the list.
    const TCompressor* listed = camvex::FindCompressor(c.codec);
    ASSERT_NE(listed, nullptr);
    TCompressor compressor(listed->Info());
    compressor.SetFrameRate(10);
    const camvex::Bitmap bitmap = avitest::PatternFrame(c.width, c.height, 0);
    const avitest::TempDir folder;
    const auto file = folder.Path() / "odd.avi";
    std::string failure;
    // The calls run in the order the compressor needs: prepare for the bitmap, open the AVI,
    // begin, compress and write one frame, then close. Every expected refusal names
    // PrepareCompressor, so a refused size never reaches BeginAVI.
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
    // The comparison is whole-string, so the wording and both numbers must match exactly, such as
    // "the frames are 351 x 263".
    EXPECT_EQ(failure, c.failure);
    // Only a successful write is probed. A decoded count of 1 shows the single written frame plays
    // back at the odd size.
    if (failure.empty()) {
        const auto stream = avitest::Probe(file);
        ASSERT_TRUE(stream.has_value());
        EXPECT_EQ(stream->width, c.width);
        EXPECT_EQ(stream->height, c.height);
        EXPECT_EQ(stream->decodedFrames, 1);
    }
}

// Each refused size is paired with sizes the codec does take. For libx264, separate rows cover
// width only, height only and both. For amv, 351x263 fails both rules, and 352x264 fails only the
// height, since 264 = 16·16 + 8. 352x272 succeeds, because 352 = 16·22 and 272 = 16·17. mpeg4 and
// mjpeg write 351x263 whole.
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
        OddSizeCase{"mjpeg", 351, 263, ""},
        // Encoders that took the size but made frames nothing decodes, or refused every frame with
        // their own errors: a trial frame at open time finds the size they need.
        OddSizeCase{"speedhq", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: speedhq needs a width "
                    "and height that are multiples of 8; the frames are 351 x 263"},
        OddSizeCase{"speedhq", 352, 264, ""},
        OddSizeCase{"v308", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: v308 needs an even "
                    "width and height; the frames are 351 x 263"},
        OddSizeCase{"v410", 351, 264,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: v410 needs an even "
                    "width; the frames are 351 x 264"},
        OddSizeCase{"cinepak", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: cinepak needs a width "
                    "and height that are multiples of 4; the frames are 351 x 263"},
        OddSizeCase{"cinepak", 350, 264,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: cinepak needs a width "
                    "that is a multiple of 4; the frames are 350 x 264"},
        OddSizeCase{"msvideo1", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: msvideo1 needs a width "
                    "and height that are multiples of 4; the frames are 351 x 263"},
        OddSizeCase{"cljr", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: cljr needs a width "
                    "and height that are multiples of 4; the frames are 351 x 263"},
        OddSizeCase{"cfhd", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: cfhd needs a width "
                    "and height that are multiples of 16; the frames are 351 x 263"},
        OddSizeCase{"amv", 351, 263,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: amv needs a width "
                    "and height that are multiples of 16; the frames are 351 x 263"},
        OddSizeCase{"amv", 352, 264,
                    "TCompressor.PrepareCompressor -> ICCompressGetFormat failed: amv needs a height "
                    "that is a multiple of 16; the frames are 352 x 264"},
        OddSizeCase{"amv", 352, 272, ""}));

}  // namespace
