// SPDX-License-Identifier: GPL-3.0-or-later
// The source-preserving writer against the source it was given: outside the drawn blocks the
// decoded pixels are the source's own, inside them the drawing shows, and the output is always
// baseline with Huffman tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FailureText.h"
#include "SourceJpegFixtures.h"
#include "base/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "sourcejpeg/BlockGeometry.h"
#include "sourcejpeg/CoefficientJpeg.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex::sourcejpeg {
namespace {

using namespace camvex::test_support;  // the source pictures and their JPEGs

// Tests the source-preserving JPEG frame writer against synthetic street pictures encoded as
// several kinds of source. Each frame case loads a source, draws a fixed watermark with DrawFixed,
// then a time stamp through Write. It then compares the output with the plainly decoded source:
// pixels outside the touched blocks, grown by one block, must be identical, and pixels inside must
// be close to the stripe pattern. A second test checks that repeated Writes on one writer give the
// bytes a fresh writer gives. Fallback cases load one source and then a mismatched one, and expect
// the named Fallback and a throwing Write.
constexpr std::uint8_t kStartOfFrameBaseline = 0xC0;
constexpr std::uint8_t kStartOfFrameProgressive = 0xC2;
constexpr std::uint8_t kHuffmanTable = 0xC4;

// A glyph-like pattern: white and black stripes over the whole rectangle, so every touched block
// changes and the change is easy to see in the decoded output.
BandPainter StripePainter(const PixelRect& rect, int phase = 0) {
    // The painter receives a band of pixels whose top-left corner sits at (left, top) in picture
    // coordinates. It maps each rectangle pixel into band coordinates and skips those outside the
    // band, so it can be called on any band that only partly overlaps the rectangle.
    return [rect, phase](Bitmap& pixels, int left, int top) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                const int px = x - left, py = y - top;
                if (px < 0 || py < 0 || px >= pixels.Width() || py >= pixels.Height()) continue;
                // Diagonal stripes two pixels wide: with phase 0, x+y of 0 or 1 gives 255 and x+y
                // of 2 or 3 gives 0. Phase 1 shifts the stripes by one pixel, so the same
                // rectangle paints a different pattern.
                const std::uint8_t value = ((x + y + phase) / 2) % 2 == 0 ? 255 : 0;
                std::uint8_t* pixel = pixels.Row(py) + 3 * px;
                pixel[0] = pixel[1] = pixel[2] = value;
            }
        }
    };
}

bool Inside(const PixelRect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

PixelRect Grow(const PixelRect& rect, int by) {
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// Pixels outside every rectangle that differ between the two pictures.
int DifferingPixelsOutside(const Bitmap& a, const Bitmap& b, const std::vector<PixelRect>& excluded) {
    int differing = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            bool skip = false;
            // A pixel is skipped when it lies in any excluded rectangle; an empty list compares
            // every pixel.
            for (const PixelRect& rect : excluded) skip = skip || Inside(rect, x, y);
            if (skip) continue;
            if (std::memcmp(a.Row(y) + 3 * x, b.Row(y) + 3 * x, 3) != 0) ++differing;
        }
    }
    return differing;
}

// Mean absolute difference inside the rectangle between the decoded output and what was drawn.
double DrawingError(const Bitmap& decoded, const PixelRect& rect, int phase) {
    double total = 0;
    int count = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const int expected = ((x + y + phase) / 2) % 2 == 0 ? 255 : 0;
            // Only the green byte is compared, because the stripes are gray and all three channels
            // were painted with the same value.
            total += std::abs(decoded.Row(y)[3 * x + 1] - expected);
            ++count;
        }
    }
    // An empty rectangle gives 0/0, a NaN that makes every EXPECT_LT on it fail.
    return total / count;
}

struct FrameCase {
    SourceKind kind;
    int width;
    int height;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.kind.name << " " << c.width << "x" << c.height;
}

class SourceFrameWriterTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SourceFrameWriterTest, KeepsTheSourceOutsideTheDrawnBlocks) {
    const FrameCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height), c.kind);
    SourceFrameWriter writer;
    ASSERT_EQ(writer.Load(source), Fallback::None);
    const PixelRect watermark{1, 1, 122, 14};
    // Bottom-right corner, two pixels in from both edges: at 768x576 this is {618, 560, 148, 14},
    // ending at x=766 and y=574. At 352x16 it is {202, 0, 148, 14}.
    const PixelRect stamp{c.width - 150, c.height - 16, 148, 14};
    writer.DrawFixed(watermark, StripePainter(watermark));
    const std::vector<std::uint8_t> output = writer.Write(stamp, StripePainter(stamp));

    EXPECT_TRUE(HasMarker(output, kStartOfFrameBaseline));
    EXPECT_FALSE(HasMarker(output, kStartOfFrameProgressive));
    EXPECT_TRUE(HasMarker(output, kHuffmanTable));

    const Bitmap original = DecodePlain(source);
    const Bitmap decoded = DecodePlain(output);
    ASSERT_EQ(decoded.Width(), c.width);
    ASSERT_EQ(decoded.Height(), c.height);
    // The block layout maps each drawn rectangle to the pixels of the blocks it touches, which are
    // the only ones the writer may change.
    const BlockLayout& layout = writer.Layout();
    // Chroma upsampling reaches one block beyond the redrawn blocks.
    EXPECT_EQ(DifferingPixelsOutside(
                  original, decoded,
                  {Grow(TouchedPixels(layout, watermark), 8), Grow(TouchedPixels(layout, stamp), 8)}),
              0);
    // On a 0/255 pattern, a flat gray would score about 127.5, so a mean error under 40 shows the
    // stripes survived re-encoding.
    EXPECT_LT(DrawingError(decoded, watermark, 0), 40.0);
    EXPECT_LT(DrawingError(decoded, stamp, 0), 40.0);
    // The drawing really changed the picture.
    EXPECT_GT(DifferingPixelsOutside(original, decoded, {}), watermark.width * watermark.height / 4);
}

// Later writes of a frame splice only the time stamp's rows into the first write; the result must
// be the very bytes a first write with that time stamp gives.
TEST_P(SourceFrameWriterTest, RepeatedWritesEqualAFreshWrite) {
    const FrameCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 3), c.kind);
    const PixelRect watermark{1, 1, 122, 14};
    const PixelRect firstStamp{c.width - 150, c.height - 16, 148, 14};
    const PixelRect laterStamp{c.width - 170, c.height - 16, 168, 14};

    SourceFrameWriter repeating;
    ASSERT_EQ(repeating.Load(source), Fallback::None);
    repeating.DrawFixed(watermark, StripePainter(watermark));
    const std::vector<std::uint8_t> first = repeating.Write(firstStamp, StripePainter(firstStamp));
    // Phase 1 and a stamp 20 pixels wider make this output differ from the first one, which is
    // checked below.
    const std::vector<std::uint8_t> later = repeating.Write(laterStamp, StripePainter(laterStamp, 1));
    // Going back to the first stamp must restore exactly the first output, so nothing of the wider
    // stamp may remain in the spliced rows.
    const std::vector<std::uint8_t> again = repeating.Write(firstStamp, StripePainter(firstStamp));

    SourceFrameWriter fresh;
    ASSERT_EQ(fresh.Load(source), Fallback::None);
    fresh.DrawFixed(watermark, StripePainter(watermark));
    // The fresh writer has seen only the watermark, so equality shows the repeating writer's
    // earlier stamps left no trace.
    EXPECT_EQ(later, fresh.Write(laterStamp, StripePainter(laterStamp, 1)));
    EXPECT_EQ(again, first);
    EXPECT_NE(later, first);
}

// The odd size leaves partial MCUs: with 16x16 MCUs, 333 = 20*16 + 13 and 201 = 12*16 + 9, so the
// last MCU column holds 13 pixels and the last row 9.
const FrameCase kFrameCases[] = {
    {{"baseline 4:2:0", 2, 2}, 768, 576},
    {{"baseline 4:2:2", 2, 1}, 768, 576},
    {{"baseline 4:4:4", 1, 1}, 320, 240},
    {{"gray", 1, 1, true}, 640, 480},
    {{"progressive 4:2:0", 2, 2, false, true}, 768, 576},
    {{"without Huffman tables", 2, 2, false, false, 0, true}, 640, 480},
    {{"restart every 7 MCUs", 2, 2, false, false, 7}, 640, 480},
    // Sizes that end in partial MCUs on both edges, and a picture a single MCU row high.
    {{"odd size 4:2:0", 2, 2}, 333, 201},
    {{"one MCU row", 2, 2}, 352, 16},
};

INSTANTIATE_TEST_SUITE_P(Sources, SourceFrameWriterTest, ::testing::ValuesIn(kFrameCases));

struct FallbackCase {
    std::string name;
    SourceKind first;
    SourceKind frame;
    int frameWidth;
    Fallback expected;
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class SourceFrameWriterFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(SourceFrameWriterFallbackTest, NamesWhyTheFrameIsEncodedAgain) {
    const FallbackCase& c = GetParam();
    SourceFrameWriter writer;
    ASSERT_EQ(writer.Load(MakeSourceJpeg(MakeStreetPicture(320, 240), c.first)), Fallback::None);
    // The first Load fixes the reference: 320x240 colour sampled 2x2. The second Load differs in
    // one property and must return the Fallback that names it. The size case is 336 wide, one
    // 16-pixel MCU column wider.
    EXPECT_EQ(writer.Load(MakeSourceJpeg(MakeStreetPicture(c.frameWidth, 240), c.frame)), c.expected);
    EXPECT_FALSE(FallbackText(c.expected).empty());
    // After a fallback Load the writer has no source it can splice into, so Write throws instead
    // of producing a frame.
    EXPECT_THROW((void)writer.Write({0, 0, 8, 8}, StripePainter({0, 0, 8, 8})), Exception);
}

std::vector<FallbackCase> FallbackCases() {
    SourceKind colour{"colour", 2, 2};
    SourceKind gray{"gray", 1, 1, true};
    SourceKind cmyk{"cmyk", 1, 1};
    cmyk.cmyk = true;
    SourceKind arithmetic{"arithmetic", 2, 2};
    arithmetic.arithmetic = true;
    return {
        {"CMYK", colour, cmyk, 320, Fallback::Cmyk},
        {"arithmetic", colour, arithmetic, 320, Fallback::Arithmetic},
        {"size", colour, colour, 336, Fallback::SizeMismatch},
        {"sampling", colour, {"4:2:2", 2, 1}, 320, Fallback::SamplingMismatch},
        {"gray among colour", colour, gray, 320, Fallback::GrayAmongColour},
        {"colour among gray", gray, colour, 320, Fallback::ColourAmongGray},
    };
}

INSTANTIATE_TEST_SUITE_P(Frames, SourceFrameWriterFallbackTest, ::testing::ValuesIn(FallbackCases()));

TEST(SourceFrameWriterInputTest, RefusesBytesThatAreNoJpeg) {
    SourceFrameWriter writer;
    // A start-of-image marker, then a baseline frame header whose length field says 3 bytes,
    // shorter than any frame header can be, so libjpeg stops with JERR_BAD_LENGTH.
    const std::vector<std::uint8_t> garbage{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0x02};
    EXPECT_EQ(test_support::FailureText<EJPEG>([&] { (void)writer.Load(garbage); }),
              "JPEG error #" + std::to_string(JERR_BAD_LENGTH));
    const std::vector<std::uint8_t> empty;
    // Zero bytes make libjpeg stop with JERR_INPUT_EMPTY before any marker is read.
    EXPECT_EQ(test_support::FailureText<EJPEG>([&] { (void)writer.Load(empty); }),
              "JPEG error #" + std::to_string(JERR_INPUT_EMPTY));
}

TEST(SourceFrameWriterInputTest, TruncatedSourceIsReportedAsDamaged) {
    const std::vector<std::uint8_t> whole = MakeSourceJpeg(MakeStreetPicture(320, 240), {"baseline", 2, 2});
    // Keeping only the first half ends the stream partway through. Load reports this as
    // Fallback::DamagedData rather than with the EJPEG throw the malformed header gives.
    const std::vector<std::uint8_t> truncated(whole.begin(),
                                              whole.begin() + static_cast<long>(whole.size() / 2));
    SourceFrameWriter writer;
    EXPECT_EQ(writer.Load(truncated), Fallback::DamagedData);
}

}  // namespace
}  // namespace camvex::sourcejpeg
