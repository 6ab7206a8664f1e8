// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "JpegFixtures.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

// Checks TJPEGImage behaviour through its public calls. The first tests cover loading, the
// defaults taken at construction, and how Assign and AssignTo share or copy bytes and pixels. The
// later tests cover encoding: an assigned bitmap is written out, read back and compared under
// gray, progressive and quality settings. The last test covers the empty case. Every JPEG comes
// from the test_support fixtures, so each case builds its own image and shares no state except the
// JPEGDefaults() record.
TEST(TJPEGImage, SizeCannotBeSet) {
    TJPEGImage image;
    image.LoadJPEG(test_support::MakeJpeg(16, 16));
    // Each setter runs in turn and must throw EInvalidGraphicOperation. ADD_FAILURE is non-fatal,
    // so a setter that returns is recorded and the loop still tries the other one.
    for (const auto& set : {std::function<void()>([&] { image.SetWidth(10); }),
                            std::function<void()>([&] { image.SetHeight(10); })}) {
        try {
            set();
            ADD_FAILURE() << "size changed";
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.Message(), "Cannot change the size of a JPEG image");
        }
    }
    EXPECT_EQ(image.Width(), 16);
}

TEST(TJPEGImage, NewImageTakesTheDefaults) {
    TJPEGImage image;
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.JpegQuality(), 90);
    EXPECT_TRUE(image.BlockSmoothing());
    EXPECT_FALSE(image.PaletteOutput());
    EXPECT_EQ(image.ScaleShift(), 0);
    // JPEGDefaults() is shared state read when an image is constructed. It is put back to false
    // before the check, so a failing expectation cannot leak the setting into later tests. The
    // image built while it was true keeps true, so the default is taken at construction and not
    // read later.
    JPEGDefaults().paletteOutput = true;
    TJPEGImage onPaletteDisplay;
    JPEGDefaults().paletteOutput = false;
    EXPECT_TRUE(onPaletteDisplay.PaletteOutput());
}

TEST(TJPEGImage, AssignedImagesShareTheBytes) {
    TJPEGImage source;
    source.LoadJPEG(test_support::MakeJpeg(64, 48));
    TJPEGImage undecoded;
    // Assigning an image that has not been decoded yet shares its byte buffer: both report the
    // same data() pointer.
    undecoded.Assign(source);
    EXPECT_EQ(undecoded.JpegBytes().data(), source.JpegBytes().data());

    // Decoding the source first means this copy is made from an image that already holds a bitmap.
    // The copy gets equal pixels (difference 0) but a Bitmap object of its own.
    const Bitmap& decoded = source.DecodedBitmap();
    TJPEGImage copy;
    copy.Assign(source);
    EXPECT_EQ(copy.JpegBytes().data(), source.JpegBytes().data());
    EXPECT_EQ(test_support::MeanAbsoluteDifference(copy.DecodedBitmap(), decoded), 0.0);
    EXPECT_NE(&copy.DecodedBitmap(), &decoded);

    // A new load of one image leaves the other's bytes alone.
    const std::vector<std::uint8_t> before = copy.JpegBytes();
    // Reloading the source gives it new bytes, while the copy keeps the 64 x 48 bytes it had. A
    // load replaces the source's buffer rather than writing into the one they shared.
    source.LoadJPEG(test_support::MakeJpeg(8, 8));
    EXPECT_EQ(copy.JpegBytes(), before);
}

TEST(TJPEGImage, AssignToCopiesTheDecodedBitmap) {
    TJPEGImage image;
    image.LoadJPEG(test_support::MakeJpeg(40, 30));
    // The target starts as a 5 x 5 Indexed8 bitmap. AssignTo must replace both its size (40 wide)
    // and its format (Bgr24) with those of the decoded bitmap.
    Bitmap target(5, 5, PixelFormat::Indexed8);
    image.AssignTo(target);
    EXPECT_EQ(target.Width(), 40);
    EXPECT_EQ(target.Format(), PixelFormat::Bgr24);
    EXPECT_EQ(test_support::MeanAbsoluteDifference(target, image.DecodedBitmap()), 0.0);
}

TEST(TJPEGImage, EncodesAnAssignedBitmap) {
    struct Case {
        bool gray;
        bool progressive;
        PixelFormat decodedFormat;
    };
    const Bitmap original = test_support::MakeTestPattern(96, 64);
    // Three cases: plain colour, forced gray (read back as 8-bit indexed) and progressive colour.
    // Each one expects the progressive flag to survive the round trip.
    for (const Case c : {Case{false, false, PixelFormat::Bgr24}, Case{true, false, PixelFormat::Indexed8},
                         Case{false, true, PixelFormat::Bgr24}}) {
        TJPEGImage writer;
        writer.Assign(original);
        // Assigning a bitmap leaves the byte buffer empty; the encoding happens only when
        // SaveToStream runs.
        EXPECT_TRUE(writer.JpegBytes().empty());
        writer.SetForceGray(c.gray);
        writer.SetProgressiveFile(c.progressive);
        std::ostringstream out;
        writer.SaveToStream(out);
        const std::string text = out.str();
        ASSERT_GT(text.size(), 100u);
        // 0xFF 0xD8 is the JPEG start-of-image marker, so the stream must start as a JPEG file.
        EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xD8);

        TJPEGImage reader;
        reader.LoadJPEG(std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(reader.ProgressiveFile(), c.progressive);
        EXPECT_EQ(reader.Width(), 96);
        const Bitmap& decoded = reader.DecodedBitmap();
        EXPECT_EQ(decoded.Format(), c.decodedFormat);
        // The gray output is compared with nothing, because the original pattern is in colour. For
        // colour, a mean error below 4.0 allows for lossy compression.
        if (!c.gray) {
            EXPECT_LT(test_support::MeanAbsoluteDifference(decoded, original), 4.0);
        }
    }
}

TEST(TJPEGImage, QualityChangesTheSize) {
    const Bitmap original = test_support::MakeTestPattern(128, 128);
    // With the same 128 x 128 pattern, quality 20 must give fewer bytes than quality 95.
    EXPECT_LT(test_support::EncodeJpeg(original, {.quality = 20}).size(),
              test_support::EncodeJpeg(original, {.quality = 95}).size());
}

TEST(TJPEGImage, EncodesAnIndexedBitmapThroughIts24BitCopy) {
    TJPEGImage gray;
    gray.LoadJPEG(test_support::MakeJpeg(48, 32, {.gray = true}));
    TJPEGImage writer;
    // The decoded gray JPEG is an 8-bit indexed bitmap. Compress has to encode it anyway, and the
    // check is that the read-back keeps 48 x 32.
    writer.Assign(gray.DecodedBitmap());
    writer.Compress();
    TJPEGImage reader;
    reader.LoadJPEG(writer.JpegBytes());
    EXPECT_EQ(reader.Width(), 48);
    EXPECT_EQ(reader.Height(), 32);
}

TEST(TJPEGImage, EmptyBitmapEncodesToNoBytes) {
    TJPEGImage image;
    // A default-constructed Bitmap has no pixels. Compressing it gives no bytes, and the image
    // still reports Empty.
    image.Assign(Bitmap{});
    image.Compress();
    EXPECT_TRUE(image.JpegBytes().empty());
    EXPECT_TRUE(image.Empty());
}

}  // namespace
}  // namespace camvex
