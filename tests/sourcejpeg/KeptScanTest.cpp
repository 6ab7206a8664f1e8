// SPDX-License-Identifier: GPL-3.0-or-later
// The scan-keeping path of the source-preserving writer: sources of the shape cameras write keep
// their entropy-coded bits outside the MCUs under the drawings. Whatever the source (restart
// markers or none, any sampling, odd sizes, tables of its own or none), the output must decode
// cleanly with libjpeg, hold the source's coefficients in every block not drawn on, and show the
// drawing; damaged scans must go to the full decoder or fail cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "SourceJpegFixtures.h"
#include "base/Errors.h"
#include "sourcejpeg/CoefficientCheck.h"
#include "sourcejpeg/CoefficientJpeg.h"
#include "sourcejpeg/KeptScan.h"
#include "sourcejpeg/ScanIndex.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex::sourcejpeg {
namespace {

using namespace camvex::test_support;

// Half-tone stripes over the whole rectangle, so every touched block changes.
BandPainter HalfToneStripes(const PixelRect& rect) {
    return [rect](Bitmap& pixels, int left, int top) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                const int px = x - left, py = y - top;
                if (px < 0 || py < 0 || px >= pixels.Width() || py >= pixels.Height()) continue;
                const std::uint8_t value = ((x + y) / 2) % 2 == 0 ? 255 : 0;
                std::uint8_t* pixel = pixels.Row(py) + 3 * px;
                pixel[0] = pixel[1] = pixel[2] = value;
            }
        }
    };
}

// The entropy-coded bytes of a single-scan JPEG: from the end of the scan header to the end of
// the image marker (excluded).
std::vector<std::uint8_t> ScanData(const std::vector<std::uint8_t>& jpeg) {
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDA) return {jpeg.begin() + static_cast<long>(i + 2 + length), jpeg.end() - 2};
        i += 2 + length;
    }
    return {};
}

// The DHT segments of AC tables of a stream written by libjpeg (one table a segment), sorted
// (writers order their tables differently).
std::vector<std::vector<std::uint8_t>> AcTableSegments(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::vector<std::uint8_t>> segments;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i + 1] != 0xDA) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC4 && (jpeg[i + 4] >> 4) == 1) {
            segments.emplace_back(jpeg.begin() + static_cast<long>(i),
                                  jpeg.begin() + static_cast<long>(i + 2 + length));
        }
        i += 2 + length;
    }
    std::sort(segments.begin(), segments.end());
    return segments;
}

// What every output must be: a stream libjpeg reads without a warning, with the source's
// coefficients in every block the drawings do not touch.
void ExpectKeepsTheSource(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& output,
                          const std::vector<PixelRect>& drawn) {
    CoefficientImage decoded(output.data(), output.size());
    ASSERT_NO_THROW(decoded.ReadCoefficients());
    EXPECT_FALSE(decoded.Damaged());
    EXPECT_EQ(CoefficientDifference(source, output, drawn), "");
}

enum class Band { Top, Middle, Bottom, Whole };

struct KeptCase {
    SourceKind kind;
    int width;
    int height;
    Band band;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    static const char* const kBands[] = {"top", "middle", "bottom", "whole"};
    *out << c.kind.name << " " << c.width << "x" << c.height << ", band at the "
         << kBands[static_cast<int>(c.band)];
}

PixelRect BandRect(const KeptCase& c) {
    switch (c.band) {
        case Band::Top:
            return {1, 1, std::min(122, c.width - 2), 14};
        case Band::Middle:
            // Inside the picture even when it is only one MCU row high: the drawing is read back.
            return {c.width / 3, std::max(0, c.height / 2 - 9), c.width / 3, std::min(18, c.height)};
        case Band::Bottom:
            return {std::max(0, c.width - 150), c.height - 16, std::min(148, c.width), 14};
        case Band::Whole:
            return {0, 0, c.width, c.height};
    }
    return {};
}

class KeptScanTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptScanTest, KeepsTheSourceBlocksAndShowsTheDrawing) {
    const KeptCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 5), c.kind);
    SourceFrameWriter writer;
    ASSERT_EQ(writer.Load(source), Fallback::None);
    ASSERT_TRUE(writer.KeepsScan());
    const PixelRect fixed = BandRect(c);
    const PixelRect stamp{c.width / 2, c.height / 4, std::min(60, c.width / 2), 9};
    writer.DrawFixed(fixed, HalfToneStripes(fixed));
    const std::vector<std::uint8_t> output = writer.Write(stamp, HalfToneStripes(stamp));

    ExpectKeepsTheSource(source, output, {fixed, stamp});
    // The drawing shows: the luma of the drawn pixels follows the stripes.
    const Bitmap decoded = DecodePlain(output);
    double error = 0;
    int count = 0;
    for (int y = fixed.y; y < fixed.y + fixed.height; ++y) {
        for (int x = fixed.x; x < fixed.x + fixed.width; ++x) {
            error += std::abs(decoded.Row(y)[3 * x + 1] - (((x + y) / 2) % 2 == 0 ? 255 : 0));
            ++count;
        }
    }
    EXPECT_LT(error / count, 60.0);
    // The source's own AC tables: the untouched MCUs' bits were copied, not coded again (DC
    // tables optimised for the picture may have gained the categories they lacked).
    if (!c.kind.withoutHuffmanTables) {
        EXPECT_EQ(AcTableSegments(output), AcTableSegments(source));
    }
}

// Where the source's tables code every drawn block as it is, the frame holds the coefficients the
// re-assembling writer gives it, drawn blocks included: the same drawing, only coded otherwise.
TEST_P(KeptScanTest, HoldsTheCoefficientsOfTheReassemblingWriter) {
    const KeptCase& c = GetParam();
    if (c.kind.optimizedTables) GTEST_SKIP() << "drawn blocks are fitted to tables made for the picture";
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 4), c.kind);
    const PixelRect fixed = BandRect(c);
    const PixelRect stamp{c.width / 2, c.height / 4, std::min(60, c.width / 2), 9};
    std::vector<std::vector<std::uint8_t>> outputs;
    for (const bool keepScan : {true, false}) {
        SourceFrameWriter writer(keepScan);
        ASSERT_EQ(writer.Load(source), Fallback::None);
        ASSERT_EQ(writer.KeepsScan(), keepScan);
        writer.DrawFixed(fixed, HalfToneStripes(fixed));
        outputs.push_back(writer.Write(stamp, HalfToneStripes(stamp)));
    }
    EXPECT_EQ(CoefficientDifference(outputs[1], outputs[0], {}), "");
    EXPECT_NE(outputs[0], outputs[1]);
}

TEST_P(KeptScanTest, AFrameWithoutDrawingsIsTheSourceScanByteForByte) {
    const KeptCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 6), c.kind);
    SourceFrameWriter writer;
    ASSERT_EQ(writer.Load(source), Fallback::None);
    const std::vector<std::uint8_t> output = writer.Write({}, HalfToneStripes({}));
    ExpectKeepsTheSource(source, output, {});
    EXPECT_EQ(ScanData(output), ScanData(source));
}

// Every MCU coded again with the standard tables (the way out when a table lacks a symbol the
// drawing needs and has no free code for it) keeps every block but those edited.
TEST_P(KeptScanTest, CodingEveryMcuAgainKeepsTheBlocks) {
    const KeptCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 7), c.kind);
    const std::optional<ScanIndex> index = ScanIndex::Build(source);
    ASSERT_TRUE(index.has_value());
    const PixelRect rect = BandRect(c);
    BlockEdits edits;
    Coefficients flat{};
    flat[0] = 40;
    flat[1] = -700;  // a coefficient no table optimised for a street picture codes
    for (const BlockRange& range : TouchedBlocks(index->Layout(), rect)) {
        for (int row = range.top; row < range.bottom; ++row)
            for (int column = range.left; column < range.right; ++column)
                edits.Set(range.component, column, row, flat);
    }
    std::vector<std::uint8_t> output;
    ASSERT_TRUE(WriteKeptScan(*index, {&edits}, true, output));
    ExpectKeepsTheSource(source, output, {rect});
    CoefficientImage decoded(output.data(), output.size());
    decoded.ReadCoefficients();
    const BlockRange first = TouchedBlocks(index->Layout(), rect)[0];
    EXPECT_EQ(decoded.BlockRow(0, first.top)[first.left][1], -700);
}

// The picture a drawing is made on: the band's MCUs and one around them, written with the
// source's bits where they can be kept. Decoded, it must hold exactly the blocks of the same region
// coded block by block with the standard tables, edits included.
TEST_P(KeptScanTest, TheBandsContextHoldsTheBlocksOfTheRegionCodedAgain) {
    const KeptCase& c = GetParam();
    const std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(c.width, c.height, 7), c.kind);
    const std::optional<ScanIndex> index = ScanIndex::Build(source);
    ASSERT_TRUE(index.has_value());
    const BlockLayout layout = index->Layout();
    const PixelRect rect = BandRect(c);
    BlockEdits edits;
    Coefficients flat{};
    flat[0] = 40;
    flat[1] = -3;
    for (const BlockRange& range : TouchedBlocks(layout, rect)) {
        const HuffmanEncoder& ac =
            index->AcEncoder(index->Components()[static_cast<std::size_t>(range.component)].acTable);
        for (int row = range.top; row < range.bottom; ++row) {
            for (int column = range.left; column < range.right; ++column) {
                Coefficients block = flat;
                FitToTable(block, ac);
                edits.Set(range.component, column, row, block);
            }
        }
    }
    const McuRegion region{std::max(0, rect.x / layout.McuWidth() - 1),
                           std::max(0, rect.y / layout.McuHeight() - 1),
                           std::min(layout.McuColumns(), (rect.x + rect.width - 1) / layout.McuWidth() + 2),
                           std::min(layout.McuRows(), (rect.y + rect.height - 1) / layout.McuHeight() + 2)};
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(WriteKeptRegionJpeg(*index, region, {&edits}, kept));
    std::vector<std::uint8_t> coded = WriteRegionJpeg(*index, region, RegionBlocks(*index, region, {&edits}));
    CoefficientImage keptImage(kept.data(), kept.size());
    CoefficientImage codedImage(coded.data(), coded.size());
    ASSERT_NO_THROW(keptImage.ReadCoefficients());
    ASSERT_NO_THROW(codedImage.ReadCoefficients());
    EXPECT_FALSE(keptImage.Damaged());
    const BlockLayout& regionLayout = codedImage.Layout();
    ASSERT_EQ(keptImage.Layout(), regionLayout);
    int differing = 0;
    for (int component = 0; component < static_cast<int>(regionLayout.components.size()); ++component) {
        const auto& sampling = regionLayout.components[static_cast<std::size_t>(component)];
        for (int row = 0; row < regionLayout.McuRows() * sampling.vertical; ++row) {
            for (int column = 0; column < regionLayout.McuColumns() * sampling.horizontal; ++column) {
                if (std::memcmp(keptImage.BlockRow(component, row)[column],
                                codedImage.BlockRow(component, row)[column], sizeof(JBLOCK)) != 0) {
                    ++differing;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

std::vector<KeptCase> KeptCases() {
    const SourceKind c420{"4:2:0", 2, 2};
    const SourceKind c444{"4:4:4", 1, 1};
    const SourceKind c422{"4:2:2", 2, 1};
    const SourceKind gray{"gray", 1, 1, true};
    SourceKind restart7{"4:2:0, restart every 7 MCUs", 2, 2};
    restart7.restartInterval = 7;
    SourceKind restartRow{"4:4:4, restart every MCU row", 1, 1};
    restartRow.restartInterval = 40;  // 320 / 8
    SourceKind grayRestart{"gray, restart every 5 MCUs", 1, 1, true};
    grayRestart.restartInterval = 5;
    SourceKind noTables{"4:2:0 without Huffman tables", 2, 2};
    noTables.withoutHuffmanTables = true;
    SourceKind optimized{"4:2:0 with tables optimised for the picture", 2, 2};
    optimized.optimizedTables = true;
    SourceKind optimizedGray{"gray with tables optimised for the picture", 1, 1, true};
    optimizedGray.optimizedTables = true;
    SourceKind fine{"4:2:0 at quality 98 (many 0xFF bytes stuffed)", 2, 2};
    fine.quality = 98;
    return {
        {c420, 320, 240, Band::Top},
        {c420, 320, 240, Band::Middle},
        {c420, 320, 240, Band::Bottom},
        {c420, 320, 240, Band::Whole},
        {c444, 320, 240, Band::Middle},
        {c422, 320, 240, Band::Bottom},
        {gray, 320, 240, Band::Top},
        {gray, 320, 240, Band::Whole},
        {restart7, 320, 240, Band::Top},
        {restart7, 320, 240, Band::Middle},
        {restart7, 320, 240, Band::Whole},
        {restartRow, 320, 240, Band::Bottom},
        {grayRestart, 320, 240, Band::Middle},
        {noTables, 320, 240, Band::Middle},
        {optimized, 320, 240, Band::Bottom},
        {optimized, 320, 240, Band::Whole},
        {optimizedGray, 320, 240, Band::Middle},
        {fine, 320, 240, Band::Middle},
        // Sizes that end in partial MCUs on both edges, and pictures of a single MCU row or column.
        {c420, 333, 201, Band::Bottom},
        {restart7, 333, 201, Band::Whole},
        {gray, 331, 203, Band::Bottom},
        {c420, 352, 16, Band::Middle},
        {c444, 8, 120, Band::Whole},
    };
}

INSTANTIATE_TEST_SUITE_P(Sources, KeptScanTest, ::testing::ValuesIn(KeptCases()));

// Drawn blocks against AC tables that lack symbols: every coefficient the table cannot code is
// lowered in magnitude or cleared, and the runs after a cleared one count it as a zero.
TEST(FitToTableTest, KeepsWhatTheTableCodesAndCountsClearedCoefficientsAsZeros) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> symbols;        // the table's (run, size) symbols
        std::vector<std::pair<int, int>> before;  // (zig-zag position, value)
        std::vector<std::pair<int, int>> after;
    };
    const std::vector<Case> cases = {
        {"a value too large is lowered to the largest size the run has", {0x00, 0x02}, {{1, -7}}, {{1, -3}}},
        {"a run the table lacks clears the value; the next run counts it",
         {0x00, 0x21, 0xF0},
         {{1, 5}, {3, 1}},
         {{1, 0}, {3, 1}}},
        {"without the 16-zero symbol nothing after a long run stays",
         {0x00, 0x01},
         {{1, 1}, {20, 1}, {30, 1}},
         {{1, 1}, {20, 0}, {30, 0}}},
        {"a block the table codes stays as it is", {0x00, 0x01, 0x12}, {{1, -1}, {3, 2}}, {{1, -1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HuffmanSpec spec;
        spec.counts[7] = static_cast<std::uint8_t>(c.symbols.size());  // all codes 8 bits long
        spec.symbols = c.symbols;
        HuffmanEncoder ac;
        ASSERT_TRUE(ac.Build(spec));
        Coefficients block{};
        block[0] = 12;
        for (const auto& [k, value] : c.before)
            block[kZigzag[static_cast<std::size_t>(k)]] = static_cast<std::int16_t>(value);
        FitToTable(block, ac);
        Coefficients expected{};
        expected[0] = 12;
        for (const auto& [k, value] : c.after)
            expected[kZigzag[static_cast<std::size_t>(k)]] = static_cast<std::int16_t>(value);
        EXPECT_EQ(block, expected);
    }
}

TEST(KeptScanSourceTest, HighQualitySourcesHoldStuffedBytes) {
    SourceKind fine{"fine", 2, 2};
    fine.quality = 98;
    const std::vector<std::uint8_t> scan = ScanData(MakeSourceJpeg(MakeStreetPicture(320, 240, 5), fine));
    int stuffed = 0;
    for (std::size_t i = 0; i + 1 < scan.size(); ++i) stuffed += scan[i] == 0xFF && scan[i + 1] == 0x00;
    EXPECT_GT(stuffed, 10);  // the byte-stuffing case above is one indeed
}

TEST(KeptScanSourceTest, OtherShapesAreLeftToTheFullDecoder) {
    const Bitmap picture = MakeStreetPicture(160, 120);
    SourceKind progressive{"progressive", 2, 2, false, true};
    SourceKind arithmetic{"arithmetic", 2, 2};
    arithmetic.arithmetic = true;
    for (const SourceKind& kind : {progressive, arithmetic}) {
        const std::vector<std::uint8_t> source = MakeSourceJpeg(picture, kind);
        EXPECT_FALSE(ScanIndex::Build(source).has_value()) << kind.name;
        SourceFrameWriter writer;
        if (writer.Load(source) != Fallback::None) continue;  // arithmetic: not kept at all
        EXPECT_FALSE(writer.KeepsScan()) << kind.name;
        ExpectKeepsTheSource(source, writer.Write({8, 8, 20, 9}, HalfToneStripes({8, 8, 20, 9})),
                             {{8, 8, 20, 9}});
    }
}

// A damaged source either reads as the library reads it (then the output keeps exactly what the
// library decodes), or goes to the full decoder, which reports it as damaged or refuses it; never
// a crash or a read past the bytes.
struct Damage {
    std::string name;
    SourceKind kind;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

std::size_t ScanStart(const std::vector<std::uint8_t>& jpeg) {
    return jpeg.size() - 2 - ScanData(jpeg).size();
}

std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code, std::size_t from) {
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return std::string::npos;
}

class DamagedScanTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedScanTest, FallsBackOrKeepsWhatTheLibraryReads) {
    const Damage& d = GetParam();
    std::vector<std::uint8_t> source = MakeSourceJpeg(MakeStreetPicture(320, 240, 8), d.kind);
    d.apply(source);
    (void)ScanIndex::Build(source);  // must simply not crash
    SourceFrameWriter writer;
    Fallback result = Fallback::None;
    try {
        result = writer.Load(source);
    } catch (const Exception&) {
        return;  // refused cleanly
    }
    if (result != Fallback::None) {
        EXPECT_EQ(result, Fallback::DamagedData);
        return;
    }
    const PixelRect stamp{200, 220, 100, 14};
    ExpectKeepsTheSource(source, writer.Write(stamp, HalfToneStripes(stamp)), {stamp});
}

std::vector<Damage> Damages() {
    const SourceKind plain{"4:2:0", 2, 2};
    SourceKind restart{"restart", 2, 2};
    restart.restartInterval = 4;
    std::vector<Damage> damages = {
        {"scan cut in the middle", plain,
         [](std::vector<std::uint8_t>& j) { j.resize(ScanStart(j) + ScanData(j).size() / 2); }},
        {"no end of image", plain, [](std::vector<std::uint8_t>& j) { j.resize(j.size() - 2); }},
        {"bytes between the scan and the end of image", plain,
         [](std::vector<std::uint8_t>& j) {
             j.insert(j.end() - 2, {0x12, 0x34, 0x56});
         }},
        {"a restart marker out of order", restart,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = FindMarker(j, 0xD1, ScanStart(j));
             j[at + 1] = 0xD5;
         }},
        {"a restart marker missing", restart,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = FindMarker(j, 0xD2, ScanStart(j));
             j.erase(j.begin() + static_cast<long>(at), j.begin() + static_cast<long>(at + 2));
         }},
        {"a restart marker in a stream without an interval", plain,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = ScanStart(j) + ScanData(j).size() / 2;
             j.insert(j.begin() + static_cast<long>(at), {0xFF, 0xD0});
         }},
        {"a picture far larger than its data", plain,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = FindMarker(j, 0xC0, 2);
             j[at + 5] = 0x3F;  // height 16k+
             j[at + 7] = 0x3F;  // width 16k+
         }},
        {"zero bytes over the middle of the scan", plain,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = ScanStart(j) + ScanData(j).size() / 3;
             std::fill(j.begin() + static_cast<long>(at), j.begin() + static_cast<long>(at + 300), 0);
         }},
        {"0xFF bytes over the middle of the scan", plain,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = ScanStart(j) + ScanData(j).size() / 3;
             std::fill(j.begin() + static_cast<long>(at), j.begin() + static_cast<long>(at + 40), 0xFF);
         }},
        {"a Huffman table with more codes than its lengths allow", plain,
         [](std::vector<std::uint8_t>& j) {
             const std::size_t at = FindMarker(j, 0xC4, 2);
             j[at + 5] = 0x03;  // three codes of length 1
         }},
        {"a quantisation divisor of 0", plain,
         [](std::vector<std::uint8_t>& j) { j[FindMarker(j, 0xDB, 2) + 5] = 0; }},
        {"the scan names a component the frame lacks", plain,
         [](std::vector<std::uint8_t>& j) { j[FindMarker(j, 0xDA, 2) + 5] = 9; }},
    };
    // Bits flipped here and there: each stream decodes in its own way or not at all.
    for (int seed = 1; seed <= 12; ++seed) {
        damages.push_back({"bits flipped, seed " + std::to_string(seed), seed % 2 == 0 ? plain : restart,
                           [seed](std::vector<std::uint8_t>& j) {
                               const std::size_t start = ScanStart(j);
                               std::uint32_t state = 2463534242u * static_cast<std::uint32_t>(seed);
                               for (int n = 0; n < 3; ++n) {
                                   state ^= state << 13;
                                   state ^= state >> 17;
                                   state ^= state << 5;
                                   j[start + state % (j.size() - start - 2)] ^=
                                       static_cast<std::uint8_t>(1u << (state % 8));
                               }
                           }});
    }
    return damages;
}

INSTANTIATE_TEST_SUITE_P(Sources, DamagedScanTest, ::testing::ValuesIn(Damages()));

}  // namespace
}  // namespace camvex::sourcejpeg
