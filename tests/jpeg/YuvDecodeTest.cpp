// SPDX-License-Identifier: GPL-3.0-or-later
// Camera frames decoded straight into YCbCr planes: only 4:2:0 colour JPEGs that decode without a
// fault take that way (the others, and settings asking for another picture, keep the 24-bit one),
// and the planes hold exactly the samples libjpeg decodes, at odd sizes too.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegFixtures.h"
#include "SourceJpegFixtures.h"
#include "bitmap/YuvFrame.h"
#include "jpeg/TJPEGImage.h"
#include "jpeg/YuvDecode.h"

namespace camvex {
namespace {

// Runs jpeg::DecodeYuv420 once for each sampling case: the test pattern is encoded at the case's
// luma factors, in gray or progressive form when asked, and truncated when asked. The return value
// must match takesPlanes. Each accepted frame is checked pixel by pixel against libjpeg's own
// YCbCr decode of the same bytes. A separate test loads one 4:2:0 JPEG into TJPEGImage, changes
// one setting per check, and expects every setting it tries to turn the plane path down.
struct SamplingCase {
    std::string name;
    int width;
    int height;
    int lumaH;  // luma sampling factors against chroma 1 x 1
    int lumaV;
    bool gray;
    // When set, the case asks EncodeJpegSampled for a progressive file.
    bool progressive;
    // When set, EncodeCase keeps only the first two thirds of the bytes, so decoding runs off the
    // end of the data.
    bool cutShort;
    bool takesPlanes;
};

void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

// The test pattern as a JPEG of the case's sampling.
std::vector<std::uint8_t> EncodeCase(const SamplingCase& c) {
    std::vector<std::uint8_t> bytes = test_support::EncodeJpegSampled(
        test_support::MakeTestPattern(c.width, c.height), c.lumaH, c.lumaV, c.gray, c.progressive);
    // For example, 3000 encoded bytes are cut to 2000; the end of the scan is lost and the decoder
    // meets a fault.
    if (c.cutShort) bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

// libjpeg's own YCbCr output with each chroma sample repeated over its 2 x 2 block: three bytes a
// pixel, what the planes must hold.
std::vector<std::uint8_t> ReferenceYcc(const std::vector<std::uint8_t>& jpeg) {
    // Only cases with takesPlanes reach this function, and those bytes decode without a fault. On
    // a fatal error, libjpeg's standard error manager exits the process rather than returning.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Asking for YCbCr keeps libjpeg from converting to RGB, so the values can be compared with
    // the planes directly.
    cinfo.out_color_space = JCS_YCbCr;
    // With fancy upsampling on, libjpeg would interpolate chroma between neighbouring samples, and
    // a pixel's Cb and Cr would no longer equal the single plane sample below.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // Three bytes per pixel, for example 35 x 19 x 3 = 1995 for the odd-size case.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Reads one scanline at a time into the row at output_scanline, so the buffer fills top to
        // bottom with no gaps.
        JSAMPROW row =
            pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

class YuvDecodeTest : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(YuvDecodeTest, OnlyFaultless420ColourTakesThePlanesAndTheyHoldLibjpegsSamples) {
    const SamplingCase& c = GetParam();
    const std::vector<std::uint8_t> jpeg = EncodeCase(c);
    YuvFrame frame;
    // ASSERT ends the case here if the decoder accepts or refuses the wrong sampling. Refused
    // cases then return, because they have no planes to check.
    ASSERT_EQ(jpeg::DecodeYuv420(jpeg, frame), c.takesPlanes);
    if (!c.takesPlanes) return;
    ASSERT_EQ(frame.Width(), c.width);
    ASSERT_EQ(frame.Height(), c.height);
    const std::vector<std::uint8_t> reference = ReferenceYcc(jpeg);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const std::uint8_t* expected = &reference[(static_cast<std::size_t>(y) * c.width + x) * 3];
            // The chroma planes are read at half the coordinates. For 35 x 19, pixel (34, 18)
            // reads chroma (17, 9), so a chroma row must hold at least 18 samples and the plane at
            // least 10 rows. The code counts mismatching pixels instead of failing on each one, so
            // a bad frame gives one message.
            wrong += frame.Row(YuvFrame::kY, y)[x] != expected[0] ||
                     frame.Row(YuvFrame::kCb, y / 2)[x / 2] != expected[1] ||
                     frame.Row(YuvFrame::kCr, y / 2)[x / 2] != expected[2];
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << c.width * c.height << " pixels";
}

// The name lambda turns each case's name into the test name. Only the three 4:2:0 colour cases
// that are not cut short expect the planes.
INSTANTIATE_TEST_SUITE_P(
    Samplings, YuvDecodeTest,
    ::testing::Values(SamplingCase{"420", 64, 48, 2, 2, false, false, false, true},
                      SamplingCase{"420_odd_size", 35, 19, 2, 2, false, false, false, true},
                      SamplingCase{"420_progressive", 64, 48, 2, 2, false, true, false, true},
                      SamplingCase{"444", 64, 48, 1, 1, false, false, false, false},
                      SamplingCase{"422", 64, 48, 2, 1, false, false, false, false},
                      SamplingCase{"440", 64, 48, 1, 2, false, false, false, false},
                      SamplingCase{"gray", 64, 48, 1, 1, true, false, false, false},
                      SamplingCase{"420_cut_short", 64, 48, 2, 2, false, false, true, false}),
    [](const ::testing::TestParamInfo<SamplingCase>& row) { return row.param.name; });

TEST(YuvDecodeSettingsTest, SettingsAskingForAnotherPictureKeepTheBitmapWay) {
    const std::vector<std::uint8_t> jpeg = test_support::MakeJpeg(64, 48);
    const auto takes = [&jpeg](const auto& configure) {
        TJPEGImage image;
        image.LoadJPEG(jpeg);
        configure(image);
        YuvFrame frame;
        return image.DecodeYuv420(frame);
    };
    EXPECT_TRUE(takes([](TJPEGImage&) {}));
    EXPECT_FALSE(takes([](TJPEGImage& image) { image.SetForceGray(true); }));
    EXPECT_FALSE(takes([](TJPEGImage& image) { image.SetScaleShift(1); }));
    EXPECT_FALSE(takes([](TJPEGImage& image) { image.SetPaletteOutput(true); }));
    EXPECT_FALSE(takes([](TJPEGImage& image) { image.SetFastDecode(true); }));
    // Loading an empty byte vector leaves nothing to decode, so the plane path must refuse it too.
    EXPECT_FALSE(takes([](TJPEGImage& image) { image.LoadJPEG({}); }));
}

}  // namespace
}  // namespace camvex
