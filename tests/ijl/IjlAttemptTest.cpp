// SPDX-License-Identifier: GPL-3.0-or-later
// What TJPEGImage does with the run-time JPEG library's answers: libjpeg takes over whenever the
// library fails, answers beyond what the JPEG header says, or is not asked at all.

#include <gtest/gtest.h>

#include <ostream>

#include "IjlFixtures.h"
#include "JpegFixtures.h"

namespace camvex::ijltest {
namespace {

using test_support::MakeJpeg;
using test_support::MakeTestPattern;

// The picture libjpeg alone decodes from the bytes.
Bitmap LibjpegPicture(const std::vector<std::uint8_t>& jpeg) {
    TJPEGImage image;
    image.SetIJLEnabled(false);
    image.LoadJPEG(jpeg);
    return image.DecodedBitmap();
}

std::vector<std::uint8_t> LibjpegBytes(const Bitmap& bitmap) {
    TJPEGImage image;
    image.SetIJLEnabled(false);
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

bool AllBytesAre(const Bitmap& bitmap, std::uint8_t value) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        const int rowBytes = bitmap.Width() * bitmap.BitsPerPixel() / 8;
        for (int x = 0; x < rowBytes; ++x) {
            if (bitmap.Row(y)[x] != value) return false;
        }
    }
    return true;
}

using IjlAttemptTest = IjlTest;

TEST_F(IjlAttemptTest, FailedReadsAndWritesLeaveEveryImageToLibjpeg) {
    const auto jpeg = MakeJpeg(64, 48);
    StartUp(TestPlugin("failing_reads"));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    const Bitmap& picture = image.DecodedBitmap();
    EXPECT_EQ(test_support::MeanAbsoluteDifference(picture, LibjpegPicture(jpeg)), 0.0);
    EXPECT_TRUE(image.LastDecodeClean());
    EXPECT_EQ(Calls("read1"), 1);
    EXPECT_EQ(Calls("read3"), 0);
    EXPECT_EQ(Calls("free"), 1);  // freed although the read failed

    TJPEGImage encoder;
    encoder.Assign(MakeTestPattern(64, 48));
    encoder.Compress();
    EXPECT_EQ(encoder.JpegBytes(), LibjpegBytes(MakeTestPattern(64, 48)));
    EXPECT_EQ(Calls("write"), 1);
    EXPECT_EQ(Calls("init"), Calls("free"));
}

TEST_F(IjlAttemptTest, AnImageWithIjlDisabledNeverCallsTheLibrary) {
    const auto jpeg = MakeJpeg(64, 48);
    StartUp(TestPlugin("fill_picture"));
    TJPEGImage image;
    image.SetIJLEnabled(false);
    image.LoadJPEG(jpeg);
    EXPECT_FALSE(AllBytesAre(image.DecodedBitmap(), 0x5A));
    EXPECT_EQ(Calls("init"), 0);
}

struct CompletingRead {
    const char* plugin;
    int finalStatus;
};
void PrintTo(const CompletingRead& row, std::ostream* out) {
    *out << row.plugin << " (status " << row.finalStatus << ")";
}

class CompletingReadTest : public IjlTest, public ::testing::WithParamInterface<CompletingRead> {};

// A final read of status 0 or more completes the picture: what the library wrote is the picture.
TEST_P(CompletingReadTest, TheLibrarysPictureStands) {
    const auto jpeg = MakeJpeg(61, 29);  // odd width: rows carry padding
    StartUp(TestPlugin(GetParam().plugin));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    const Bitmap& picture = image.DecodedBitmap();
    EXPECT_EQ(picture.Width(), 61);
    EXPECT_EQ(picture.Height(), 29);
    EXPECT_EQ(picture.Format(), PixelFormat::Bgr24);
    EXPECT_TRUE(AllBytesAre(picture, 0x5A));
    EXPECT_TRUE(image.LastDecodeClean());
    EXPECT_EQ(Calls("read3"), 1);
    EXPECT_EQ(Calls("free"), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, CompletingReadTest,
                         ::testing::Values(CompletingRead{"fill_picture", 0},
                                           CompletingRead{"fill_picture_positive", 1}));

TEST_F(IjlAttemptTest, AGrayPictureFromTheLibraryGetsAGrayPalette) {
    const auto jpeg = MakeJpeg(40, 30, {.gray = true});
    StartUp(TestPlugin("fill_picture"));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    const Bitmap& picture = image.DecodedBitmap();
    ASSERT_EQ(picture.Format(), PixelFormat::Indexed8);
    EXPECT_TRUE(AllBytesAre(picture, 0x5A));
    ASSERT_EQ(picture.Palette().size(), 256u);
    EXPECT_EQ(picture.Palette()[0x5A], (PaletteEntry{0x5A, 0x5A, 0x5A, 0}));
}

struct UntrustedAnswer {
    const char* plugin;
    const char* what;
};
void PrintTo(const UntrustedAnswer& row, std::ostream* out) { *out << row.what; }

class UntrustedAnswerTest : public IjlTest, public ::testing::WithParamInterface<UntrustedAnswer> {};

// Neither a channel count the program cannot take nor a size other than the header's reaches the
// bitmap: the whole-image read never happens and libjpeg decodes the frame.
TEST_P(UntrustedAnswerTest, LibjpegDecodesTheFrame) {
    const auto jpeg = MakeJpeg(64, 48);
    StartUp(TestPlugin(GetParam().plugin));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    EXPECT_EQ(test_support::MeanAbsoluteDifference(image.DecodedBitmap(), LibjpegPicture(jpeg)), 0.0);
    EXPECT_EQ(Calls("read1"), 1);
    EXPECT_EQ(Calls("read3"), 0);
    EXPECT_EQ(Calls("free"), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, UntrustedAnswerTest,
                         ::testing::Values(UntrustedAnswer{"four_channels", "four channels"},
                                           UntrustedAnswer{"wider", "one pixel wider than the header"}));

// The header and the library agree on a size beyond the limits: nothing is allocated for it, and
// libjpeg refuses the frame as it refuses it without the library.
TEST_F(IjlAttemptTest, AnOversizedFrameIsRefusedBeforeTheLibraryWritesIt) {
    const auto jpeg = test_support::WithFrameSize(MakeJpeg(64, 48), 20000, 20000);
    StartUp(TestPlugin("fill_picture"));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    EXPECT_THROW((void)image.DecodedBitmap(), EJPEG);
    EXPECT_EQ(Calls("read1"), 1);
    EXPECT_EQ(Calls("read3"), 0);
}

struct Setting {
    const char* name;
    void (*apply)(TJPEGImage&);
};
void PrintTo(const Setting& row, std::ostream* out) { *out << row.name; }

class SettingTest : public IjlTest, public ::testing::WithParamInterface<Setting> {};

// The library decodes at full size to 24-bit colour; other requests stay with libjpeg.
TEST_P(SettingTest, ASettingTheLibraryCannotHonourLeavesTheDecodeToLibjpeg) {
    const auto jpeg = MakeJpeg(64, 48);
    StartUp(TestPlugin("fill_picture"));
    TJPEGImage image;
    image.LoadJPEG(jpeg);
    GetParam().apply(image);
    EXPECT_FALSE(AllBytesAre(image.DecodedBitmap(), 0x5A));
    EXPECT_EQ(Calls("init"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingTest,
    ::testing::Values(Setting{"ScaleShift 1", [](TJPEGImage& image) { image.SetScaleShift(1); }},
                      Setting{"PaletteOutput", [](TJPEGImage& image) { image.SetPaletteOutput(true); }},
                      Setting{"ForceGray", [](TJPEGImage& image) { image.SetForceGray(true); }}));

struct BadEncode {
    const char* plugin;
    const char* what;
};
void PrintTo(const BadEncode& row, std::ostream* out) { *out << row.what; }

class BadEncodeTest : public IjlTest, public ::testing::WithParamInterface<BadEncode> {};

// A "successful" write whose bytes are no JPEG of the picture, or whose length lies beyond the
// buffer, is not taken: libjpeg encodes.
TEST_P(BadEncodeTest, LibjpegEncodes) {
    StartUp(TestPlugin(GetParam().plugin));
    TJPEGImage image;
    image.Assign(MakeTestPattern(64, 48));
    image.Compress();
    EXPECT_EQ(image.JpegBytes(), LibjpegBytes(MakeTestPattern(64, 48)));
    EXPECT_EQ(Calls("write"), 1);
    EXPECT_EQ(Calls("free"), 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, BadEncodeTest,
                         ::testing::Values(BadEncode{"fill_picture", "bytes that are no JPEG"},
                                           BadEncode{"wider", "length beyond the buffer"}));

TEST_F(IjlAttemptTest, GrayOrProgressiveEncodingStaysWithLibjpeg) {
    StartUp(TestPlugin("fill_picture"));
    TJPEGImage gray;
    gray.Assign(MakeTestPattern(32, 16));
    gray.SetForceGray(true);
    gray.Compress();
    TJPEGImage progressive;
    progressive.Assign(MakeTestPattern(32, 16));
    progressive.SetProgressiveFile(true);
    progressive.Compress();
    EXPECT_EQ(Calls("write"), 0);
    EXPECT_FALSE(gray.JpegBytes().empty());
    EXPECT_FALSE(progressive.JpegBytes().empty());
}

}  // namespace
}  // namespace camvex::ijltest
