// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "JpegFixtures.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {
namespace {

using test_support::MakeJpeg;
using test_support::WithFrameSize;

// Runs the action and returns the libjpeg message code of the EJPEG it throws, after checking that
// the text is built from that code; with no exception it records a failure and returns 0,
// libjpeg's no-message code, which no expected code equals.
int CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(error.MessageCode()));
        return error.MessageCode();
    }
    ADD_FAILURE() << "no EJPEG raised";
    return 0;
}

TEST(TJPEGImageDecode, ColourFrameBecomesBgr24WithBlueFirst) {
    // Pure blue-dominant picture: the first byte of every pixel must carry the blue value.
    TJPEGImage image;
    // The solid's expected bytes 220, 40 and 10 are checked in memory order, so blue has to come
    // out first.
    image.LoadJPEG(test_support::EncodeJpeg(test_support::MakeSolid(640, 480, 220, 40, 10), {95}));
    EXPECT_EQ(image.Width(), 640);
    EXPECT_EQ(image.Height(), 480);
    const Bitmap& bitmap = image.DecodedBitmap();
    ASSERT_EQ(bitmap.Format(), PixelFormat::Bgr24);
    ASSERT_EQ(bitmap.Width(), 640);
    ASSERT_EQ(bitmap.Height(), 480);
    // Top, middle and bottom rows, sampled at column 320, which starts at byte 3*320 since each
    // Bgr24 pixel takes three bytes.
    for (const int y : {0, 239, 479}) {
        const std::uint8_t* pixel = bitmap.Row(y) + 3 * 320;
        EXPECT_NEAR(pixel[0], 220, 4);
        EXPECT_NEAR(pixel[1], 40, 4);
        EXPECT_NEAR(pixel[2], 10, 4);
    }
    EXPECT_TRUE(image.LastDecodeClean());
}

TEST(TJPEGImageDecode, PatternSurvivesEncodeAndDecode) {
    // Odd width: rows are padded, so a decoder writing rows at the wrong distance shows here.
    const Bitmap original = test_support::MakeTestPattern(321, 203);
    TJPEGImage image;
    image.LoadJPEG(test_support::EncodeJpeg(original, {95}));
    EXPECT_LT(test_support::MeanAbsoluteDifference(image.DecodedBitmap(), original), 3.0);
}

// Gray output is Indexed8 with exactly 236 entries, each gray (red equal to green and blue) and
// strictly brighter than the one before, running from 0 up to 255.
TEST(TJPEGImageDecode, GrayJpegGivesGrayPaletteOf236Levels) {
    TJPEGImage image;
    image.LoadJPEG(MakeJpeg(160, 120, {.quality = 90, .gray = true}));
    const Bitmap& bitmap = image.DecodedBitmap();
    ASSERT_EQ(bitmap.Format(), PixelFormat::Indexed8);
    ASSERT_EQ(bitmap.Palette().size(), 236u);
    for (std::size_t i = 0; i < bitmap.Palette().size(); ++i) {
        const PaletteEntry& entry = bitmap.Palette()[i];
        EXPECT_EQ(entry.red, entry.green);
        EXPECT_EQ(entry.red, entry.blue);
        if (i > 0) {
            EXPECT_GT(entry.red, bitmap.Palette()[i - 1].red);
        }
    }
    EXPECT_EQ(bitmap.Palette().front().red, 0);
    EXPECT_EQ(bitmap.Palette().back().red, 255);
}

// Tried with fast decode both off and on; each must give more than 16 and at most 236 colours,
// with every pixel's index inside the palette.
TEST(TJPEGImageDecode, PaletteOutputGivesAtMost236Colours) {
    const Bitmap original = test_support::MakeTestPattern(200, 150);
    const auto jpeg = test_support::EncodeJpeg(original, {95});
    for (const bool fast : {false, true}) {
        TJPEGImage image;
        image.SetPaletteOutput(true);
        image.SetFastDecode(fast);
        image.LoadJPEG(jpeg);
        const Bitmap& bitmap = image.DecodedBitmap();
        ASSERT_EQ(bitmap.Format(), PixelFormat::Indexed8) << fast;
        EXPECT_GT(bitmap.Palette().size(), 16u);
        EXPECT_LE(bitmap.Palette().size(), 236u);
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) ASSERT_LT(bitmap.Row(y)[x], bitmap.Palette().size());
        }
        // Through its palette the picture still looks like the original.
        Bitmap expanded;
        expanded.AssignAs24Bit(bitmap);
        EXPECT_LT(test_support::MeanAbsoluteDifference(expanded, original), 20.0) << fast;
    }
}

// A colour stream under ForceGray gets the same 236-entry palette as a gray stream.
TEST(TJPEGImageDecode, ForceGrayDecodesColourToGrayPalette) {
    TJPEGImage image;
    image.SetForceGray(true);
    image.LoadJPEG(MakeJpeg(64, 48));
    const Bitmap& bitmap = image.DecodedBitmap();
    EXPECT_EQ(bitmap.Format(), PixelFormat::Indexed8);
    EXPECT_EQ(bitmap.Palette().size(), 236u);
}

// Half the stream still decodes to the full 320x240 picture, but LastDecodeClean reports the
// damage; the whole stream that follows shows the flag is set afresh by each decode.
TEST(TJPEGImageDecode, TruncatedStreamDecodesButIsNotClean) {
    const auto jpeg = MakeJpeg(320, 240);
    TJPEGImage image;
    image.LoadJPEG(
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
    const Bitmap& bitmap = image.DecodedBitmap();
    EXPECT_EQ(bitmap.Width(), 320);
    EXPECT_EQ(bitmap.Height(), 240);
    EXPECT_FALSE(image.LastDecodeClean());
    // The next frame, whole again, is clean.
    image.LoadJPEG(jpeg);
    (void)image.DecodedBitmap();
    EXPECT_TRUE(image.LastDecodeClean());
}

// Four bytes with no start-of-image marker fail already in LoadJPEG, not later in DecodedBitmap.
TEST(TJPEGImageDecode, NotAJpegFailsInLoadWithNoSoi) {
    TJPEGImage image;
    EXPECT_EQ(CodeOf([&] {
                  image.LoadJPEG(std::vector<std::uint8_t>{0x00, 0x00, 0x12, 0x34});
              }),
              JERR_NO_SOI);
}

// An empty stream loads without error and leaves the image Empty; the failure waits for the first
// decode.
TEST(TJPEGImageDecode, EmptyStreamLoadsAndFailsOnDecodeThenStaysCached) {
    TJPEGImage image;
    std::istringstream empty;
    image.LoadJPEG(empty);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(CodeOf([&] { (void)image.DecodedBitmap(); }), JERR_INPUT_EMPTY);
    EXPECT_FALSE(image.LastDecodeClean());
    // After the failed decode the same (empty) bitmap comes back without decoding again.
    const Bitmap* again = nullptr;
    // The failed decode is remembered, so the second request neither throws nor decodes again.
    EXPECT_NO_THROW(again = &image.DecodedBitmap());
    EXPECT_TRUE(again->Empty());
}

// Repeated requests return the same object; only a new LoadJPEG decodes again. A black frame, then
// a white one, show the second load replaced the pixels: the first byte below 10, then above 245.
TEST(TJPEGImageDecode, DecodedBitmapIsCachedUntilTheNextLoad) {
    TJPEGImage image;
    image.LoadJPEG(test_support::EncodeJpeg(test_support::MakeSolid(32, 32, 0, 0, 0)));
    const Bitmap* first = &image.DecodedBitmap();
    const std::uint8_t firstPixel = first->Row(0)[0];
    EXPECT_EQ(&image.DecodedBitmap(), first);
    image.LoadJPEG(test_support::EncodeJpeg(test_support::MakeSolid(32, 32, 255, 255, 255)));
    const std::uint8_t secondPixel = image.DecodedBitmap().Row(0)[0];
    EXPECT_LT(firstPixel, 10);
    EXPECT_GT(secondPixel, 245);
}

// The conversion run moves a frame's pixels into its work bitmap; the image must then neither
// keep stale pixels nor lose its bytes.
TEST(TJPEGImageDecode, TakenBitmapHoldsThePictureAndTheImageDecodesAgain) {
    TJPEGImage image;
    image.LoadJPEG(test_support::EncodeJpeg(test_support::MakeSolid(32, 24, 255, 255, 255)));
    // Copied before the take, as the reference both for the taken bitmap and for the later decode.
    const Bitmap expected = image.DecodedBitmap();
    // Starts as a zeroed 8x8 bitmap, so its 32x24 size and bytes after the take can only have come
    // from the image.
    Bitmap taken(8, 8, PixelFormat::Bgr24);
    std::fill(taken.Data(), taken.Data() + taken.SizeBytes(), std::uint8_t{0});
    image.TakeDecodedBitmap(taken);
    ASSERT_EQ(taken.Width(), 32);
    ASSERT_EQ(taken.Height(), 24);
    EXPECT_TRUE(std::equal(taken.Data(), taken.Data() + taken.SizeBytes(), expected.Data()));
    // Stamped over, as the run does: the image's next request decodes its bytes afresh.
    std::fill(taken.Data(), taken.Data() + taken.SizeBytes(), std::uint8_t{0});
    const Bitmap& again = image.DecodedBitmap();
    ASSERT_EQ(again.Width(), 32);
    EXPECT_TRUE(std::equal(again.Data(), again.Data() + again.SizeBytes(), expected.Data()));
}

// StripHuffmanTables takes the tables out of the stream; the decode must still be clean and match
// the whole frame exactly, a mean difference of 0.
TEST(TJPEGImageDecode, FrameWithoutHuffmanTablesDecodesLikeTheWholeFrame) {
    const auto whole = MakeJpeg(320, 240);
    const auto stripped = test_support::StripHuffmanTables(whole);
    ASSERT_LT(stripped.size(), whole.size() - 400);  // the four standard tables are gone
    TJPEGImage reference;
    reference.LoadJPEG(whole);
    TJPEGImage motionFrame;
    motionFrame.LoadJPEG(stripped);
    const Bitmap& decoded = motionFrame.DecodedBitmap();
    EXPECT_TRUE(motionFrame.LastDecodeClean());
    EXPECT_EQ(test_support::MeanAbsoluteDifference(decoded, reference.DecodedBitmap()), 0.0);
}

// The stream is positioned past the four bytes of "junk", and LoadJPEG keeps exactly the bytes
// from there to the end.
TEST(TJPEGImageDecode, StreamLoadTakesBytesFromThePositionToTheEnd) {
    const auto jpeg = MakeJpeg(40, 30);
    std::string text = "junk";
    text.append(jpeg.begin(), jpeg.end());
    std::istringstream stream(text);
    stream.seekg(4);
    TJPEGImage image;
    image.LoadJPEG(stream);
    EXPECT_EQ(image.JpegBytes(), jpeg);
    EXPECT_EQ(image.Width(), 40);
}

// The scaled size is the full size divided by 2 to the power of the shift, rounded up: 643 gives
// 322, 161 and 81 (from 321.5, 160.75, 80.375), 481 gives 241, 121 and 61; Width and Height report
// it right after LoadJPEG.
TEST(TJPEGImageDecode, ScaleShiftDecodesAtAFractionOfFullSize) {
    const auto jpeg = MakeJpeg(643, 481);
    struct Case {
        int shift, width, height;
    };
    for (const Case c : {Case{0, 643, 481}, Case{1, 322, 241}, Case{2, 161, 121}, Case{3, 81, 61}}) {
        TJPEGImage image;
        image.SetScaleShift(c.shift);
        image.LoadJPEG(jpeg);
        EXPECT_EQ(image.Width(), c.width) << c.shift;
        EXPECT_EQ(image.Height(), c.height) << c.shift;
        const Bitmap& bitmap = image.DecodedBitmap();
        EXPECT_EQ(bitmap.Width(), c.width) << c.shift;
        EXPECT_EQ(bitmap.Height(), c.height) << c.shift;
    }
    TJPEGImage image;
    // A shift above 3 is refused as soon as it is set, with no stream loaded.
    EXPECT_THROW(image.SetScaleShift(4), EInvalidGraphicOperation);
}

// Changing the palette setting after a decode drops the cached bitmap, so the next request gives
// Indexed8 instead of Bgr24.
TEST(TJPEGImageDecode, ChangedSettingDecodesAgain) {
    TJPEGImage image;
    image.LoadJPEG(MakeJpeg(64, 48));
    EXPECT_EQ(image.DecodedBitmap().Format(), PixelFormat::Bgr24);
    image.SetPaletteOutput(true);
    EXPECT_EQ(image.DecodedBitmap().Format(), PixelFormat::Indexed8);
}

// WithFrameSize rewrites only the header's size on a 16x16 stream, so the claimed width is read at
// load while the refusal must come at decode. The cases are both sides 60000, a width of 16385 at
// only 16 rows, and 12000 by 12000.
TEST(TJPEGImageDecode, OversizedHeaderFailsBeforeAllocating) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{60000, 60000}, Case{16385, 16}, Case{12000, 12000}}) {
        TJPEGImage image;
        image.LoadJPEG(WithFrameSize(MakeJpeg(16, 16), c.width, c.height));
        EXPECT_EQ(image.Width(), c.width);
        try {
            (void)image.DecodedBitmap();
            ADD_FAILURE() << c.width << " x " << c.height << " decoded";
        } catch (const EJPEG& error) {
            EXPECT_NE(error.Message().find("exceeds the supported size"), std::string::npos)
                << error.Message();
        }
    }
}

// One 16x16 frame of a single four-sample colour, the colour space it is stored in, whether it
// carries the Adobe marker, and the screen colour expected in Bgr24 byte order.
struct InkCase {
    const char* name;
    std::array<std::uint8_t, 4> samples;  // as stored
    J_COLOR_SPACE space;
    bool adobeMarker;
    std::array<int, 3> blueGreenRed;
};

void PrintTo(const InkCase& c, std::ostream* out) { *out << c.name; }

class TJPEGImageInks : public ::testing::TestWithParam<InkCase> {};

TEST_P(TJPEGImageInks, DecodeToTheirScreenColours) {
    const InkCase& c = GetParam();
    const std::vector<std::uint8_t> jpeg = test_support::MakeInkJpeg(c.samples, c.space, c.adobeMarker);
    // The palette setting cannot apply to inks: the frame is 24-bit colour either way.
    for (const bool paletteOutput : {false, true}) {
        TJPEGImage image;
        image.SetPaletteOutput(paletteOutput);
        image.LoadJPEG(jpeg);
        const Bitmap& bitmap = image.DecodedBitmap();
        ASSERT_EQ(bitmap.Format(), PixelFormat::Bgr24);
        ASSERT_EQ(bitmap.Width(), 16);
        ASSERT_EQ(bitmap.Height(), 16);
        // The four corners are sampled; the frame is one colour, so each must match within 3.
        for (const int y : {0, 15}) {
            for (const int x : {0, 15}) {
                const std::uint8_t* pixel = bitmap.Row(y) + 3 * x;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(pixel[k], c.blueGreenRed[static_cast<std::size_t>(k)], 3)
                        << "sample " << k << " at " << x << "," << y << (paletteOutput ? " (palette)" : "");
                }
            }
        }
        EXPECT_TRUE(image.LastDecodeClean());
    }
}

// With inverted Adobe samples each channel is sample times black over 255: for {200, 150, 100,
// 220} red is 200*220/255 = 173, green 150*220/255 = 129, blue 100*220/255 = 86, listed as {86,
// 129, 173}; half black gives 255*128/255 = 128 in each.
INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, TJPEGImageInks,
    ::testing::Values(
        // The Adobe marker's samples are inverted: 255 is no ink.
        InkCase{"Adobe CMYK, red", {255, 0, 0, 255}, JCS_CMYK, true, {0, 0, 255}},
        InkCase{"Adobe CMYK, half black", {255, 255, 255, 128}, JCS_CMYK, true, {128, 128, 128}},
        InkCase{"Adobe CMYK, a mixed colour", {200, 150, 100, 220}, JCS_CMYK, true, {86, 129, 173}},
        // Without the marker the samples are ink amounts: 255 is full ink.
        InkCase{"plain CMYK, blue", {255, 255, 0, 0}, JCS_CMYK, false, {255, 0, 0}},
        InkCase{"plain CMYK, white", {0, 0, 0, 0}, JCS_CMYK, false, {255, 255, 255}},
        // YCCK is CMYK with its colour in YCbCr: libjpeg turns it back into CMYK.
        InkCase{"YCCK, green", {0, 255, 0, 255}, JCS_YCCK, true, {0, 255, 0}},
        InkCase{"YCCK, a mixed colour", {200, 150, 100, 220}, JCS_YCCK, true, {86, 129, 173}}));

// The plain decode of the same progressive stream is the reference; the progressively shown one
// must end within 0.01 of it in 24-bit colour, or within 15 when palette output quantises it.
TEST(TJPEGImageDecode, ProgressiveFileShownProgressivelyEndsAsTheNormalDecode) {
    const auto jpeg = MakeJpeg(320, 240, {.quality = 90, .progressive = true});
    TJPEGImage plain;
    plain.LoadJPEG(jpeg);
    EXPECT_TRUE(plain.ProgressiveFile());
    for (const bool paletteOutput : {false, true}) {
        TJPEGImage shown;
        shown.SetShowProgressive(true);
        shown.SetPaletteOutput(paletteOutput);
        int runningEvents = 0;
        // Counts Running stages; returning true lets the decode go on.
        shown.SetOnProgress([&](ProgressStage stage, int) {
            runningEvents += stage == ProgressStage::Running;
            return true;
        });
        shown.LoadJPEG(jpeg);
        Bitmap expanded;
        expanded.AssignAs24Bit(shown.DecodedBitmap());
        EXPECT_GT(runningEvents, 1) << paletteOutput;  // one per intermediate pass
        EXPECT_LT(test_support::MeanAbsoluteDifference(expanded, plain.DecodedBitmap()),
                  paletteOutput ? 15.0 : 0.01);
        EXPECT_TRUE(shown.LastDecodeClean());
    }
}

TEST(TJPEGImageDecode, ProgressHandlerAbortIsSwallowed) {
    TJPEGImage image;
    // A frame of the same size decoded before: none of its pixels may show in the aborted one.
    image.LoadJPEG(MakeJpeg(64, 48));
    ASSERT_FALSE(image.DecodedBitmap().Empty());
    std::vector<ProgressStage> stages;
    // Returning false from the handler aborts the decode; DecodedBitmap then neither throws nor
    // keeps the earlier frame, giving an empty bitmap instead.
    image.SetOnProgress([&](ProgressStage stage, int) {
        stages.push_back(stage);
        return false;
    });
    // Loaded with a fourth argument of 3 and the same size as the first frame, so leftover pixels
    // from that frame would fit this bitmap.
    image.LoadJPEG(MakeJpeg(64, 48, {}, 3));
    EXPECT_NO_THROW((void)image.DecodedBitmap());
    EXPECT_TRUE(image.DecodedBitmap().Empty());
    // Exactly two stages are seen, Starting and Ending, so the false answer at Starting stopped
    // the decode before any Running stage.
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages.front(), ProgressStage::Starting);
    EXPECT_EQ(stages.back(), ProgressStage::Ending);
}

}  // namespace
}  // namespace camvex
