// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/KeptScan.h"

#include <algorithm>
#include <array>

#include "base/Errors.h"

namespace camvex::sourcejpeg {
namespace {

// Room for the blocks of one MCU; baseline JPEG allows at most 10.
constexpr std::size_t kMcuBlockSlots = 10;

// Where block b of MCU m lies in its component's grid.
struct BlockPlace {
    int column;
    int row;
};

// MCUs are numbered row by row, and a component sampled h x v has h x v blocks per MCU: with 40
// MCU columns, MCU 85 is column 5, row 2, and block dx 1 of a component with h 2 lies in block
// column 11.
BlockPlace PlaceOf(const ScanIndex& index, int mcu, const McuBlock& block) {
    const int mcuColumn = mcu % index.McuColumns();
    const int mcuRow = mcu / index.McuColumns();
    const ScanComponent& c = index.Components()[static_cast<std::size_t>(block.component)];
    return {mcuColumn * c.horizontal + block.dx, mcuRow * c.vertical + block.dy};
}

// The first layer holding the block wins, so earlier layers override later ones.
const Coefficients* FindEdit(EditLayers edits, int component, int column, int row) {
    for (const BlockEdits* layer : edits) {
        if (const Coefficients* found = layer->Find(component, column, row)) return found;
    }
    return nullptr;
}

void Put8(std::vector<std::uint8_t>& out, int value) { out.push_back(static_cast<std::uint8_t>(value)); }
void Put16(std::vector<std::uint8_t>& out, int value) {
    Put8(out, value >> 8);
    Put8(out, value & 0xFF);
}

// The headers of a picture of the indexed stream's kind, `width` x `height`; with
// `keepRestarts` the stream's restart interval.
void WriteKeptHeaders(const ScanIndex& index, bool standardTables, int width, int height, bool keepRestarts,
                      std::vector<std::uint8_t>& out) {
    static constexpr std::uint8_t kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                             0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    out.insert(out.end(), std::begin(kJfif), std::end(kJfif));
    // Only the quantisation tables some component uses are written, each once.
    std::array<bool, 4> quantUsed{};
    for (const ScanComponent& c : index.Components())
        quantUsed[static_cast<std::size_t>(c.quantTable)] = true;
    bool wideTables = false;
    for (int t = 0; t < 4; ++t) {
        if (!quantUsed[static_cast<std::size_t>(t)]) continue;
        const auto& table = index.QuantTable(t);
        // One entry above 255 makes the whole table 16-bit (precision nibble 1), so its segment
        // carries 128 bytes of values instead of 64.
        const bool wide = std::any_of(table.begin(), table.end(), [](int v) { return v > 255; });
        wideTables = wideTables || wide;
        Put16(out, 0xFFDB);
        Put16(out, 2 + 1 + (wide ? 128 : 64));
        Put8(out, (wide ? 0x10 : 0x00) | t);
        for (const std::uint16_t value : table) wide ? Put16(out, value) : Put8(out, value);
    }
    // Quantisation tables beyond 8 bits are not baseline: the frame is extended sequential then.
    Put16(out, wideTables ? 0xFFC1 : 0xFFC0);
    const auto componentCount = static_cast<int>(index.Components().size());
    // 8 bytes of fixed fields (length, precision 8, height, width, count) plus 3 per component.
    Put16(out, 8 + 3 * componentCount);
    Put8(out, 8);
    Put16(out, height);
    Put16(out, width);
    Put8(out, componentCount);
    for (const ScanComponent& c : index.Components()) {
        Put8(out, c.id);
        Put8(out, (c.horizontal << 4) | c.vertical);
        Put8(out, c.quantTable);
    }
    std::array<bool, 2> dcUsed{}, acUsed{};
    for (const ScanComponent& c : index.Components()) {
        dcUsed[static_cast<std::size_t>(c.dcTable)] = true;
        acUsed[static_cast<std::size_t>(c.acTable)] = true;
    }
    // DC tables (class 0) come before AC tables (class 1), each written once if used; with
    // `standardTables` libjpeg's standard tables replace the stream's, matching the standard
    // encoders that code the scan then.
    for (const int kind : {0, 1}) {
        for (int t = 0; t < 2; ++t) {
            if (!(kind == 0 ? dcUsed : acUsed)[static_cast<std::size_t>(t)]) continue;
            const HuffmanSpec& spec = standardTables ? StandardHuffmanSpec(kind == 0, t)
                                                     : (kind == 0 ? index.DcSpec(t) : index.AcSpec(t));
            Put16(out, 0xFFC4);
            Put16(out, 2 + 1 + 16 + static_cast<int>(spec.symbols.size()));
            Put8(out, (kind << 4) | t);
            out.insert(out.end(), spec.counts.begin(), spec.counts.end());
            out.insert(out.end(), spec.symbols.begin(), spec.symbols.end());
        }
    }
    // Restarts are written only for the whole frame; region pictures code their MCUs without
    // markers.
    if (keepRestarts && index.RestartInterval() > 0) {
        Put16(out, 0xFFDD);
        Put16(out, 4);
        Put16(out, index.RestartInterval());
    }
    Put16(out, 0xFFDA);
    // One scan of all components over the full spectrum, 0 to 63, with no successive
    // approximation, as baseline sequential requires.
    Put16(out, 6 + 2 * static_cast<int>(index.ScanOrder().size()));
    Put8(out, static_cast<int>(index.ScanOrder().size()));
    for (const int c : index.ScanOrder()) {
        const ScanComponent& component = index.Components()[static_cast<std::size_t>(c)];
        Put8(out, component.id);
        Put8(out, (component.dcTable << 4) | component.acTable);
    }
    Put8(out, 0);
    Put8(out, 63);
    Put8(out, 0);
}

// The nonzero AC coefficients as bits in zig-zag order (bit k for position k): the runs between
// them come from the bit positions, without a branch per coefficient.
std::uint64_t NonzeroAcPositions(const Coefficients& block) {
    // Nonzero AC coefficients at zig-zag positions 1 and 5 give 0b100010; bit 0, the DC, is never
    // set.
    std::uint64_t nonzero = 0;
    for (int k = 1; k < 64; ++k)
        nonzero |= static_cast<std::uint64_t>(block[kZigzag[static_cast<std::size_t>(k)]] != 0) << k;
    return nonzero;
}

// False when the tables lack a symbol the block needs (tables optimised for the source picture
// need not code what was drawn into it).
bool EncodeBlock(BitWriter& writer, const Coefficients& block, std::int16_t& prediction,
                 const HuffmanEncoder& dc, const HuffmanEncoder& ac) {
    // The DC is coded as the difference from the last block of the same component; `prediction`
    // moves on to this block's value, so the caller's next block of this component predicts from
    // it.
    const int difference = block[0] - prediction;
    prediction = block[0];
    const int category = Category(difference);
    if (!dc.Has(category)) return false;
    writer.Put(dc.Code(category), dc.Length(category));
    if (category > 0) writer.Put(CategoryBits(difference, category), category);
    std::uint64_t nonzero = NonzeroAcPositions(block);
    int last = 0;
    while (nonzero != 0) {
        // The lowest set bit is the next nonzero coefficient in zig-zag order; clearing it moves
        // on.
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        // The zeros between the previous coded coefficient and this one, each 16 of them sent as a
        // 0xF0 symbol: from last 2 to k 20 the run is 17, giving one 0xF0 and then a symbol with
        // run 1.
        int run = k - last - 1;
        for (; run > 15; run -= 16) {
            if (!ac.Has(0xF0)) return false;
            writer.Put(ac.Code(0xF0), ac.Length(0xF0));
        }
        const int value = block[kZigzag[static_cast<std::size_t>(k)]];
        const int size = Category(value);
        const int symbol = (run << 4) | size;
        if (!ac.Has(symbol)) return false;
        writer.Put(ac.Code(symbol), ac.Length(symbol));
        writer.Put(CategoryBits(value, size), size);
        last = k;
    }
    // A coefficient at position 63 ends the block by itself; otherwise the end-of-block symbol
    // 0x00 follows.
    if (last < 63) {
        if (!ac.Has(0x00)) return false;
        writer.Put(ac.Code(0x00), ac.Length(0x00));
    }
    return true;
}

struct StandardEncoders {
    std::array<HuffmanEncoder, 2> dc;
    std::array<HuffmanEncoder, 2> ac;
    // Built once, on the first call of Standard(); a table that does not build throws.
    StandardEncoders() {
        for (int t = 0; t < 2; ++t) {
            if (!dc[static_cast<std::size_t>(t)].Build(StandardHuffmanSpec(true, t)) ||
                !ac[static_cast<std::size_t>(t)].Build(StandardHuffmanSpec(false, t))) {
                throw Exception("the standard Huffman tables do not build");
            }
        }
    }
};

const StandardEncoders& Standard() {
    static const StandardEncoders encoders;
    return encoders;
}

}  // namespace

// Changes the block's AC coefficients until `ac` has a symbol for each. A coefficient whose (run,
// size) symbol is missing takes the largest magnitude of the biggest smaller size the table has,
// keeping its sign, or becomes 0. A -9 (size 4) after no zeros, with 0x03 but not 0x04 in the
// table, becomes -7. The DC and the end-of-block symbol are not looked at.
void FitToTable(Coefficients& block, const HuffmanEncoder& ac) {
    // Only the nonzero coefficients need a look: their zig-zag positions as bits, the runs from
    // the distance to the last coefficient kept (zeros and coefficients that became 0 alike).
    std::uint64_t nonzero = NonzeroAcPositions(block);
    int last = 0;
    while (nonzero != 0) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        std::int16_t& value = block[kZigzag[static_cast<std::size_t>(k)]];
        // `last` is not moved past coefficients set to 0, so their positions join the next run.
        const int run = k - last - 1;
        // Runs of 16 zeros need their own symbol; without it nothing after them can be coded.
        if (run > 15 && !ac.Has(0xF0)) {
            // The coefficient at k goes too, since its run cannot be coded.
            for (int rest = k; rest < 64; ++rest) block[kZigzag[static_cast<std::size_t>(rest)]] = 0;
            return;
        }
        // After the 0xF0 symbols a run of 17 leaves 1, so (1 << 4) | size is the symbol looked
        // for.
        const int shortRun = run % 16;
        int size = Category(value);
        while (size > 0 && !ac.Has((shortRun << 4) | size)) --size;
        if (size == Category(value)) {
            last = k;
        } else if (size > 0) {
            // The largest magnitude `size` bits hold: 7 for size 3.
            const int magnitude = (1 << size) - 1;
            value = static_cast<std::int16_t>(value < 0 ? -magnitude : magnitude);
            last = k;
        } else {
            value = 0;
        }
    }
}

// Lays out the blocks of the region's MCUs per component, in grids of (region width x h) by
// (region height x v) blocks counted from the region's top-left block. Each block is the first
// edit layer's version where one exists, else the decoded source block.
RegionBlocks::RegionBlocks(const ScanIndex& index, const McuRegion& region, EditLayers edits) {
    const auto componentCount = index.Components().size();
    widths_.resize(componentCount);
    blocks_.resize(componentCount);
    for (std::size_t c = 0; c < componentCount; ++c) {
        const ScanComponent& component = index.Components()[c];
        widths_[c] = (region.right - region.left) * component.horizontal;
        blocks_[c].resize(static_cast<std::size_t>(widths_[c]) *
                          static_cast<std::size_t>((region.bottom - region.top) * component.vertical));
    }
    const std::vector<McuBlock>& mcuBlocks = index.BlocksOfMcu();
    std::array<Coefficients, kMcuBlockSlots> decoded{};
    for (int mcuRow = region.top; mcuRow < region.bottom; ++mcuRow) {
        for (int mcuColumn = region.left; mcuColumn < region.right; ++mcuColumn) {
            const int mcu = mcuRow * index.McuColumns() + mcuColumn;
            // `decoded` follows the order of BlocksOfMcu, so decoded[b] belongs to mcuBlocks[b].
            index.DecodeMcu(mcu, decoded);
            for (std::size_t b = 0; b < mcuBlocks.size(); ++b) {
                const McuBlock& block = mcuBlocks[b];
                const BlockPlace place = PlaceOf(index, mcu, block);
                const Coefficients* edit = FindEdit(edits, block.component, place.column, place.row);
                const ScanComponent& component =
                    index.Components()[static_cast<std::size_t>(block.component)];
                // Grid positions are relative to the region: region.left 3 with h 2 moves block
                // column 7 to column 1.
                const int column = place.column - region.left * component.horizontal;
                const int row = place.row - region.top * component.vertical;
                blocks_[static_cast<std::size_t>(block.component)]
                       [static_cast<std::size_t>(row) * static_cast<std::size_t>(Width(block.component)) +
                        static_cast<std::size_t>(column)] = edit != nullptr ? *edit : decoded[b];
            }
        }
    }
}

// Writes the whole frame. Runs of unedited MCUs are copied from the source bits as they are,
// edited ones are decoded and coded again, and restart markers are written afresh. Returns false
// when a table lacks a symbol an edited block needs, and `out` then holds an unfinished stream.
bool WriteKeptScan(const ScanIndex& index, EditLayers edits, bool recodeAll, std::vector<std::uint8_t>& out) {
    out.clear();
    // Room for the source's scan bytes and the headers, so a frame with few edits seldom grows the
    // buffer.
    out.reserve(static_cast<std::size_t>(index.Bits().DataBits() / 8) + 4096);
    // With `recodeAll` the headers carry the standard tables that the encoders below use.
    WriteKeptHeaders(index, recodeAll, index.Width(), index.Height(), true, out);

    const int mcuCount = index.McuCount();
    const std::vector<McuBlock>& mcuBlocks = index.BlocksOfMcu();
    std::vector<std::uint8_t> edited(static_cast<std::size_t>(mcuCount), recodeAll ? 1 : 0);
    for (const BlockEdits* layer : edits) {
        layer->ForEach([&](int component, int column, int row) {
            const ScanComponent& c = index.Components()[static_cast<std::size_t>(component)];
            // A block lies in the MCU found by dividing its position by the sampling factors:
            // block row 5 with v 2 is MCU row 2. Positions outside the picture are ignored.
            const int mcu = (row / c.vertical) * index.McuColumns() + column / c.horizontal;
            if (mcu >= 0 && mcu < mcuCount) edited[static_cast<std::size_t>(mcu)] = 1;
        });
    }

    BitWriter writer(out);
    const ScanBits& bits = index.Bits();
    // Without restarts the interval is the MCU count, so the restart branch below never fires.
    const int interval = index.RestartInterval() == 0 ? mcuCount : index.RestartInterval();
    constexpr std::uint64_t kNoRun = ~std::uint64_t{0};
    std::uint64_t runStart = kNoRun;
    // Copies the source bits from the run's start up to `at`, then leaves no run open.
    auto endRun = [&](std::uint64_t at) {
        if (runStart != kNoRun) writer.Copy(bits, runStart, at);
        runStart = kNoRun;
    };
    // Whether the output's DC predictions are the source's where the next MCU begins.
    bool inStep = true;
    std::array<std::int16_t, 3> prediction{};
    std::array<Coefficients, kMcuBlockSlots> decoded{};
    for (int mcu = 0; mcu < mcuCount; ++mcu) {
        // A restart resets every DC prediction to 0 in source and output alike, so both are in
        // step again. Markers cycle through RST0..RST7: with interval 10, MCU 30 is preceded by
        // the third marker, 0xD2.
        if (mcu > 0 && mcu % interval == 0) {
            endRun(index.McuEnd(mcu - 1));
            writer.PadToByte();
            writer.Marker(static_cast<std::uint8_t>(0xD0 + (mcu / interval - 1) % 8));
            inStep = true;
        }
        // Source bits decode right only while the output's predictions equal the source's at this
        // MCU; the run just grows here and is written when it ends.
        if (inStep && edited[static_cast<std::size_t>(mcu)] == 0) {
            if (runStart == kNoRun) runStart = index.McuStart(mcu);
            continue;
        }
        endRun(index.McuStart(mcu));
        // Coming out of a copied run, the output's predictions are the source's; otherwise the
        // ones left by the last coded block stay.
        if (inStep) prediction = index.Predictions(mcu);
        index.DecodeMcu(mcu, decoded);
        // Tracks the source's predictions through this MCU: each block's decoded DC is what the
        // source predicts from next, so after the loop this holds the source's values after this
        // MCU.
        std::array<std::int16_t, 3> sourcePrediction = index.Predictions(mcu);
        for (std::size_t b = 0; b < mcuBlocks.size(); ++b) {
            const McuBlock& block = mcuBlocks[b];
            const ScanComponent& c = index.Components()[static_cast<std::size_t>(block.component)];
            sourcePrediction[static_cast<std::size_t>(block.component)] = decoded[b][0];
            const BlockPlace place = PlaceOf(index, mcu, block);
            const Coefficients* edit = FindEdit(edits, block.component, place.column, place.row);
            const HuffmanEncoder& dc =
                recodeAll ? Standard().dc[static_cast<std::size_t>(c.dcTable)] : index.DcEncoder(c.dcTable);
            const HuffmanEncoder& ac =
                recodeAll ? Standard().ac[static_cast<std::size_t>(c.acTable)] : index.AcEncoder(c.acTable);
            if (!EncodeBlock(writer, edit != nullptr ? *edit : decoded[b],
                             prediction[static_cast<std::size_t>(block.component)], dc, ac)) {
                return false;
            }
        }
        // When the coded blocks leave the same DC per component as the source, the following
        // unedited MCUs can be copied again.
        inStep = prediction == sourcePrediction;
    }
    endRun(index.McuEnd(mcuCount - 1));
    writer.PadToByte();
    writer.Marker(0xD9);
    writer.Finish();
    return true;
}

}  // namespace camvex::sourcejpeg

namespace camvex::sourcejpeg {

// Writes the region of MCUs as a picture of its own with the stream's tables and no restarts. MCUs
// are copied from the source bits where that decodes right, and are otherwise coded again. Returns
// false when a table lacks a needed symbol.
bool WriteKeptRegionJpeg(const ScanIndex& index, const McuRegion& region, EditLayers edits,
                         std::vector<std::uint8_t>& out) {
    const BlockLayout layout = index.Layout();
    const int left = region.left * layout.McuWidth();
    const int top = region.top * layout.McuHeight();
    // The picture's edge clips the last MCU column: with MCUs 16 wide, a 1000-wide picture and
    // region columns 60 to 63, left is 960 and width 40.
    const int width = std::min(layout.width, region.right * layout.McuWidth()) - left;
    const int height = std::min(layout.height, region.bottom * layout.McuHeight()) - top;
    out.clear();
    WriteKeptHeaders(index, false, width, height, false, out);
    const std::vector<McuBlock>& mcuBlocks = index.BlocksOfMcu();
    const int mcuCount = index.McuCount();
    const int interval = index.RestartInterval() == 0 ? mcuCount : index.RestartInterval();
    BitWriter writer(out);
    // The new picture's predictions start at 0, as any scan's do.
    std::array<std::int16_t, 3> prediction{};
    std::array<Coefficients, kMcuBlockSlots> decoded{};
    for (int mcuRow = region.top; mcuRow < region.bottom; ++mcuRow) {
        for (int mcuColumn = region.left; mcuColumn < region.right; ++mcuColumn) {
            const int mcu = mcuRow * index.McuColumns() + mcuColumn;
            bool edited = false;
            for (const McuBlock& block : mcuBlocks) {
                const BlockPlace place = PlaceOf(index, mcu, block);
                edited = edited || FindEdit(edits, block.component, place.column, place.row) != nullptr;
            }
            // The source's bits code the MCU here when the predictions are the source's, and the
            // index knows the predictions after it unless a restart follows it.
            const bool nextKnown = mcu + 1 < mcuCount && (mcu + 1) % interval != 0;
            if (!edited && nextKnown && prediction == index.Predictions(mcu)) {
                writer.Copy(index.Bits(), index.McuStart(mcu), index.McuEnd(mcu));
                // After the copy the output's predictions are the source's after this MCU, which
                // is why `nextKnown` must hold.
                prediction = index.Predictions(mcu + 1);
                continue;
            }
            index.DecodeMcu(mcu, decoded);
            for (std::size_t b = 0; b < mcuBlocks.size(); ++b) {
                const McuBlock& block = mcuBlocks[b];
                const ScanComponent& c = index.Components()[static_cast<std::size_t>(block.component)];
                const BlockPlace place = PlaceOf(index, mcu, block);
                const Coefficients* edit = FindEdit(edits, block.component, place.column, place.row);
                // Coded with the stream's own tables, which may lack the symbols an edit needs.
                if (!EncodeBlock(writer, edit != nullptr ? *edit : decoded[b],
                                 prediction[static_cast<std::size_t>(block.component)],
                                 index.DcEncoder(c.dcTable), index.AcEncoder(c.acTable))) {
                    return false;
                }
            }
        }
    }
    writer.PadToByte();
    writer.Marker(0xD9);
    writer.Finish();
    return true;
}

// Codes the already edited blocks of RegionBlocks as a picture of the region, using the standard
// tables; a block those tables cannot code throws instead of returning false.
std::vector<std::uint8_t> WriteRegionJpeg(const ScanIndex& index, const McuRegion& region,
                                          const RegionBlocks& blocks) {
    const BlockLayout layout = index.Layout();
    const int left = region.left * layout.McuWidth();
    const int top = region.top * layout.McuHeight();
    const int width = std::min(layout.width, region.right * layout.McuWidth()) - left;
    const int height = std::min(layout.height, region.bottom * layout.McuHeight()) - top;
    std::vector<std::uint8_t> out;
    WriteKeptHeaders(index, true, width, height, false, out);
    BitWriter writer(out);
    std::array<std::int16_t, 3> prediction{};
    for (int mcuRow = 0; mcuRow < region.bottom - region.top; ++mcuRow) {
        for (int mcuColumn = 0; mcuColumn < region.right - region.left; ++mcuColumn) {
            for (const McuBlock& block : index.BlocksOfMcu()) {
                const ScanComponent& c = index.Components()[static_cast<std::size_t>(block.component)];
                // The grid counts blocks from the region's corner, so the MCU positions here start
                // at 0 too.
                const Coefficients& coefficients = blocks.Row(
                    block.component, mcuRow * c.vertical + block.dy)[mcuColumn * c.horizontal + block.dx];
                // The standard tables code every block of 8-bit samples.
                if (!EncodeBlock(writer, coefficients, prediction[static_cast<std::size_t>(block.component)],
                                 Standard().dc[static_cast<std::size_t>(c.dcTable)],
                                 Standard().ac[static_cast<std::size_t>(c.acTable)])) {
                    throw Exception("WriteRegionJpeg: a block the standard tables cannot code");
                }
            }
        }
    }
    writer.PadToByte();
    writer.Marker(0xD9);
    writer.Finish();
    return out;
}

}  // namespace camvex::sourcejpeg
