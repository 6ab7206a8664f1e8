// SPDX-License-Identifier: GPL-3.0-or-later
// The source-preserving MJPEG codec as the compressor offers it: listed right after MJPEG, taking
// finished JPEG frames as they are and encoding the frames it is given as bitmaps.

#include <gtest/gtest.h>

#include "AviTestSupport.h"
#include "CompressorFixture.h"
#include "JpegFixtures.h"
#include "compressor/CompressorList.h"
#include "compressor/TCompressor.h"
#include "evidence/AviFrames.h"

namespace {

class SourceJpegCodecTest : public camvex::test_support::CompressorTest {};

// The order is checked by index: mjpeg is first and mjpeg-source second. Only the second takes
// JPEG frames, mentions quality in its description, and writes under the MJPG FourCC.
TEST_F(SourceJpegCodecTest, IsListedRightAfterMjpeg) {
    const auto& list = camvex::CompressorList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]->ShortName(), "mjpeg");
    EXPECT_EQ(list[1]->ShortName(), "mjpeg-source");
    EXPECT_TRUE(list[1]->TakesJpegFrames());
    EXPECT_FALSE(list[0]->TakesJpegFrames());
    EXPECT_NE(list[1]->Description().find("quality"), std::string::npos);
    EXPECT_EQ(list[1]->FourCC(), "MJPG");
}

TEST_F(SourceJpegCodecTest, WritesJpegFramesUnchangedAndEncodesBitmaps) {
    avitest::TempDir dir;
    camvex::TCompressor* compressor = camvex::FindCompressor("mjpeg-source");
    ASSERT_NE(compressor, nullptr);
    const camvex::Bitmap first = camvex::test_support::MakeTestPattern(160, 120, 0);
    const std::vector<std::uint8_t> jpeg =
        camvex::test_support::EncodeJpeg(camvex::test_support::MakeTestPattern(160, 120, 1));
    // The first bitmap does two jobs: it fixes the 160x120 size in PrepareCompressor, and it
    // becomes frame 0.
    compressor->SetQuality(5000);
    compressor->SetFrameRate(5);
    compressor->PrepareCompressor(first);
    compressor->BeginAVI(dir / "out.avi");
    compressor->CompressBegin();
    compressor->CompressBitmap(first);
    (void)compressor->WriteFrame();
    // Frame 1 is a finished JPEG of a different pattern, passed through CompressJpeg. The byte
    // comparison below requires it to reach the file unchanged.
    compressor->CompressJpeg(jpeg);
    (void)compressor->WriteFrame();
    compressor->EndAVI();
    compressor->CompressEnd();

    std::vector<std::vector<std::uint8_t>> frames;
    // The raw frame chunks are read back in file order. Only the frame callback is given, and the
    // second slot stays null.
    camvex::evidence::ForEachAviFrame(dir / "out.avi",
                                      {[&](std::int64_t, std::span<const std::uint8_t> bytes) {
                                           frames.emplace_back(bytes.begin(), bytes.end());
                                       },
                                       nullptr});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], jpeg);
    const auto probed = avitest::Probe(dir / "out.avi");
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->codecName, "mjpeg");
    EXPECT_EQ(probed->decodedFrames, 2);
    // The bitmap frame shows the bitmap.
    const std::string decoded = avitest::DecodeBgr24(dir / "out.avi");
    // ffmpeg decodes both frames to packed BGR24, each 160·120·3 = 57600 bytes. Only the first,
    // which was encoded from the bitmap, is compared, and it must have a mean difference under 4.
    ASSERT_EQ(decoded.size(), 2u * 160 * 120 * 3);
    EXPECT_LT(avitest::MeanAbsoluteDifference(decoded.substr(0, 160 * 120 * 3), avitest::PackedPixels(first)),
              4.0);
}

// Once prepared, plain mjpeg throws camvex::Exception when handed a JPEG frame, and it is then set
// inactive.
TEST_F(SourceJpegCodecTest, OtherCodecsRefuseJpegFrames) {
    camvex::TCompressor* mjpeg = camvex::FindCompressor("mjpeg");
    ASSERT_NE(mjpeg, nullptr);
    mjpeg->PrepareCompressor(camvex::test_support::MakeTestPattern(64, 48));
    const std::vector<std::uint8_t> jpeg =
        camvex::test_support::EncodeJpeg(camvex::test_support::MakeTestPattern(64, 48));
    EXPECT_THROW(mjpeg->CompressJpeg(jpeg), camvex::Exception);
    mjpeg->SetActive(false);
}

}  // namespace
