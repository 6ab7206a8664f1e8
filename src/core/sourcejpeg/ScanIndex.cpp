// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/ScanIndex.h"

#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace camvex::sourcejpeg {

const std::array<std::uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kSof1 = 0xC1;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kDri = 0xDD;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp15 = 0xEF;
constexpr std::uint8_t kCom = 0xFE;

// The library's limit on blocks in one MCU.
constexpr int kBlocksInMcuLimit = 10;
// The largest DC and AC categories 8-bit samples need; larger ones make coefficients a baseline
// stream cannot hold (the full decoder then reports the frame as damaged).
constexpr int kMaxDcCategory = 11;
constexpr int kMaxAcCategory = 10;
constexpr int kDcMin = -1024;
constexpr int kDcMax = 1023;

int CeilDivide(int a, int b) { return (a + b - 1) / b; }

// The block's DC difference added to the prediction; false for a code the table lacks or a
// value out of range.
// Inlined: it runs for every block of every frame.
[[gnu::always_inline]] inline bool DecodeDc(BitCursor& cursor, const HuffmanDecoder& dc,
                                            std::int16_t& prediction) {
    const int category = dc.Decode(cursor);
    if (category < 0 || category > kMaxDcCategory) return false;
    int value = prediction;
    if (category > 0) {
        value += ExtendCategory(cursor.Peek32() >> (32 - category), category);
        cursor.Skip(category);
    }
    if (value < kDcMin || value > kDcMax) return false;
    prediction = static_cast<std::int16_t>(value);
    return true;
}

// Decodes one block's symbols from the cursor: its DC difference is added to `prediction`, its
// AC coefficients go to `block` when given. False for anything the full decoder would not read
// the same way or a baseline stream cannot hold.
bool DecodeBlock(BitCursor& cursor, const HuffmanDecoder& dc, const HuffmanDecoder& ac,
                 std::int16_t& prediction, Coefficients* block) {
    if (!DecodeDc(cursor, dc, prediction)) return false;
    if (block != nullptr) {
        block->fill(0);
        (*block)[0] = prediction;
    }
    for (int k = 1; k < 64;) {
        const int symbol = ac.Decode(cursor);
        if (symbol < 0) return false;
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size == 0) {
            if (run != 15) break;  // end of block (the library reads runs other than 15 so too)
            k += 16;
            if (k > 64) return false;
            continue;
        }
        k += run;
        if (k > 63 || size > kMaxAcCategory) return false;
        if (block != nullptr) {
            (*block)[kZigzag[static_cast<std::size_t>(k)]] =
                static_cast<std::int16_t>(ExtendCategory(cursor.Peek32() >> (32 - size), size));
        }
        cursor.Skip(size);
        ++k;
    }
    return true;
}

// The table with every DC category it lacks added as 16-bit codes after its own (which keeps every
// code it has), when enough codes are free below the all-ones code that JPEG reserves.
HuffmanSpec WithAllDcCategories(const HuffmanSpec& spec) {
    std::vector<std::uint8_t> missing;
    for (int category = 0; category <= kMaxDcCategory; ++category) {
        if (std::find(spec.symbols.begin(), spec.symbols.end(), category) == spec.symbols.end())
            missing.push_back(static_cast<std::uint8_t>(category));
    }
    if (missing.empty()) return spec;
    // The first free 16-bit code after the table's own codes.
    std::uint32_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        next = (next + spec.counts[static_cast<std::size_t>(length - 1)]) << (length < 16 ? 1 : 0);
    }
    if (next + missing.size() > 0xFFFF || spec.counts[15] + missing.size() > 255 ||
        spec.symbols.size() + missing.size() > 256) {
        return spec;
    }
    HuffmanSpec extended = spec;
    extended.counts[15] = static_cast<std::uint8_t>(extended.counts[15] + missing.size());
    extended.symbols.insert(extended.symbols.end(), missing.begin(), missing.end());
    return extended;
}

// DecodeBlock without keeping the AC coefficients: most symbols and their values are passed over
// with one look-up.
bool SkipBlock(BitCursor& cursor, const HuffmanDecoder& dc, const HuffmanDecoder& ac,
               std::int16_t& prediction) {
    if (!DecodeDc(cursor, dc, prediction)) return false;
    int k = 1;
    // A refill leaves at least 56 bits and a look-up takes at most 22 (a code of 12 bits and a
    // value of 10, or a pair within 12 bits and the second's value), so one refill serves two
    // look-ups: the refill's load sits on the chain from one look-up to the next. The DC symbol's
    // refill serves the first (its code and value take at most 27 bits).
    bool refilled = true;
    while (k < 64) {
        if (!refilled) cursor.Refill();
        refilled = !refilled;
        const HuffmanDecoder::Skip entry = ac.SkipEntry(cursor.Peek32());
        // Both symbols at once, when the first leaves the block open for the second.
        if (entry.pairBits != 0 && k + entry.advance < 64) {
            cursor.Skip(entry.pairBits);
            if (entry.pairAdvance == HuffmanDecoder::kEndOfBlock) return true;
            k += entry.pairAdvance;
            continue;
        }
        if (entry.advance == HuffmanDecoder::kEndOfBlock) {
            cursor.Skip(entry.bits);
            return true;
        }
        if (entry.advance != 0) {
            cursor.Skip(entry.bits);
            k += entry.advance;
            continue;
        }
        refilled = false;  // the long way refills on its own
        const int symbol = ac.Decode(cursor);
        if (symbol < 0) return false;
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size == 0) {
            if (run != 15) return true;
            k += 16;
            continue;
        }
        if (size > kMaxAcCategory) return false;
        cursor.Skip(size);
        k += run + 1;
    }
    // A run that reaches past the block's last coefficient.
    return k <= 64;
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    [[nodiscard]] bool Has(std::size_t n) const { return bytes_.size() - at_ >= n; }
    [[nodiscard]] std::uint8_t Byte() { return bytes_[at_++]; }
    [[nodiscard]] int Word() {
        const int high = Byte();
        return (high << 8) | Byte();
    }
    [[nodiscard]] std::size_t At() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<ScanIndex> ScanIndex::Build(std::span<const std::uint8_t> jpeg) {
    ScanIndex index;
    std::size_t scanStart = 0;
    if (!index.ParseHeaders(jpeg, scanStart) || !index.PrepareTables() || !index.Unstuff(jpeg, scanStart) ||
        !index.IndexMcus()) {
        return std::nullopt;
    }
    return index;
}

bool ScanIndex::ParseHeaders(std::span<const std::uint8_t> jpeg, std::size_t& scanStart) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != kSoi) return false;
    std::size_t at = 2;
    bool frameSeen = false;
    for (;;) {
        if (at + 4 > jpeg.size() || jpeg[at] != 0xFF) return false;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) return false;
        Reader segment(jpeg.subspan(at + 4, length - 2));
        at += 2 + length;
        if (marker == kSof0 || marker == kSof1) {
            if (frameSeen || !segment.Has(6)) return false;
            frameSeen = true;
            const int precision = segment.Byte();
            height_ = segment.Word();
            width_ = segment.Word();
            const int count = segment.Byte();
            if (precision != 8 || height_ == 0 || width_ == 0 || (count != 1 && count != 3)) return false;
            if (!segment.Has(static_cast<std::size_t>(3 * count))) return false;
            for (int c = 0; c < count; ++c) {
                ScanComponent component;
                component.id = segment.Byte();
                const int sampling = segment.Byte();
                component.horizontal = sampling >> 4;
                component.vertical = sampling & 15;
                component.quantTable = segment.Byte();
                if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 ||
                    component.vertical > 4 || component.quantTable > 3) {
                    return false;
                }
                for (const ScanComponent& other : components_)
                    if (other.id == component.id) return false;
                components_.push_back(component);
            }
        } else if (marker == kDht) {
            while (segment.Has(17)) {
                const int kind = segment.Byte();
                const int table = kind & 15;
                if ((kind >> 4) > 1 || table > 3) return false;
                HuffmanSpec spec;
                std::size_t total = 0;
                for (std::uint8_t& count : spec.counts) {
                    count = segment.Byte();
                    total += count;
                }
                if (total > 256 || !segment.Has(total)) return false;
                for (std::size_t n = 0; n < total; ++n) spec.symbols.push_back(segment.Byte());
                const auto slot = static_cast<std::size_t>(table);
                if ((kind >> 4) == 0) {
                    dcSpec_[slot] = std::move(spec);
                    dcDefined_[slot] = true;
                } else {
                    acSpec_[slot] = std::move(spec);
                    acDefined_[slot] = true;
                }
            }
            if (segment.Has(1)) return false;
        } else if (marker == kDqt) {
            while (segment.Has(65)) {
                const int kind = segment.Byte();
                const int precision = kind >> 4;
                const int table = kind & 15;
                if (precision > 1 || table > 3 || !segment.Has(precision == 0 ? 64 : 128)) return false;
                for (std::uint16_t& value : quant_[static_cast<std::size_t>(table)])
                    value = static_cast<std::uint16_t>(precision == 0 ? segment.Byte() : segment.Word());
                quantDefined_[static_cast<std::size_t>(table)] = true;
            }
            if (segment.Has(1)) return false;
        } else if (marker == kDri) {
            if (!segment.Has(2)) return false;
            restartInterval_ = segment.Word();
        } else if (marker == kSos) {
            if (!frameSeen || !segment.Has(1)) return false;
            const int count = segment.Byte();
            if (count != static_cast<int>(components_.size()) ||
                !segment.Has(static_cast<std::size_t>(2 * count + 3)))
                return false;
            for (int n = 0; n < count; ++n) {
                const int id = segment.Byte();
                const int tables = segment.Byte();
                const auto found = std::find_if(components_.begin(), components_.end(),
                                                [id](const ScanComponent& c) { return c.id == id; });
                if (found == components_.end()) return false;
                const int c = static_cast<int>(found - components_.begin());
                if (std::find(scanOrder_.begin(), scanOrder_.end(), c) != scanOrder_.end()) return false;
                found->dcTable = tables >> 4;
                found->acTable = tables & 15;
                // Baseline streams use tables 0 and 1 only; the output declares itself baseline.
                if (found->dcTable > 1 || found->acTable > 1) return false;
                scanOrder_.push_back(c);
            }
            const int spectralStart = segment.Byte();
            const int spectralEnd = segment.Byte();
            const int approximation = segment.Byte();
            if (spectralStart != 0 || spectralEnd != 63 || approximation != 0 || segment.Has(1)) return false;
            scanStart = at;
            return true;
        } else if ((marker >= kApp0 && marker <= kApp15) || marker == kCom) {
            continue;
        } else {
            // Progressive, lossless, arithmetic-coded or hierarchical frames, DNL and anything
            // unexpected before the scan.
            return false;
        }
    }
}

bool ScanIndex::PrepareTables() {
    const bool gray = components_.size() == 1;
    int maxH = 1, maxV = 1, blocksInMcu = 0;
    for (const ScanComponent& c : components_) {
        maxH = std::max(maxH, c.horizontal);
        maxV = std::max(maxV, c.vertical);
    }
    for (const int c : scanOrder_) {
        const ScanComponent& component = components_[static_cast<std::size_t>(c)];
        if (maxH % component.horizontal != 0 || maxV % component.vertical != 0) return false;
        const int h = gray ? 1 : component.horizontal;
        const int v = gray ? 1 : component.vertical;
        for (int dy = 0; dy < v; ++dy)
            for (int dx = 0; dx < h; ++dx) blocks_.push_back({c, dx, dy});
        blocksInMcu += h * v;
    }
    if (blocksInMcu > kBlocksInMcuLimit) return false;
    mcuColumns_ = gray ? CeilDivide(width_, 8) : CeilDivide(width_, 8 * maxH);
    mcuRows_ = gray ? CeilDivide(height_, 8) : CeilDivide(height_, 8 * maxV);
    if (gray) components_[0].horizontal = components_[0].vertical = 1;

    std::array<std::array<bool, 4>, 2> used{};  // [dc, ac][table]
    for (const ScanComponent& c : components_) {
        const auto q = static_cast<std::size_t>(c.quantTable);
        if (!quantDefined_[q]) return false;
        // A zero divisor (which decoders accept) could not be used to quantise the drawn blocks.
        if (std::find(quant_[q].begin(), quant_[q].end(), 0) != quant_[q].end()) return false;
        used[0][static_cast<std::size_t>(c.dcTable)] = true;
        used[1][static_cast<std::size_t>(c.acTable)] = true;
    }
    for (const bool dc : {true, false}) {
        for (std::size_t t = 0; t < 4; ++t) {
            if (!used[dc ? 0 : 1][t]) continue;
            HuffmanSpec& spec = dc ? dcSpec_[t] : acSpec_[t];
            // Streams without tables (many MJPEG cameras) are decoded with the standard ones.
            if (!(dc ? dcDefined_[t] : acDefined_[t])) spec = StandardHuffmanSpec(dc, static_cast<int>(t));
            // The library refuses DC tables with symbols above 15.
            if (dc && std::any_of(spec.symbols.begin(), spec.symbols.end(), [](int s) { return s > 15; }))
                return false;
            std::shared_ptr<const HuffmanDecoder>& decoder = dc ? dcDecoder_[t] : acDecoder_[t];
            decoder = SharedDecoder(spec, !dc);
            if (!decoder) return false;
            // A DC table optimised for the picture lacks the differences it did not need; those a
            // drawing brings are added with codes the table left free, so the source's codes stay.
            // The decoder keeps the table as the source has it: the added codes are no data there.
            if (dc) spec = WithAllDcCategories(spec);
            HuffmanEncoder& encoder = dc ? dcEncoder_[t] : acEncoder_[t];
            if (!encoder.Build(spec)) return false;
        }
    }
    return true;
}

bool ScanIndex::Unstuff(std::span<const std::uint8_t> jpeg, std::size_t scanStart) {
    const std::uint8_t* const end = jpeg.data() + jpeg.size();
    const std::uint8_t* at = jpeg.data() + scanStart;
    bits_.Reserve(jpeg.size() - scanStart);
    intervalStarts_.push_back(0);
    int expectedRestart = 0;
    const auto mcuCount = static_cast<std::size_t>(McuCount());
    for (;;) {
        const auto* marker =
            static_cast<const std::uint8_t*>(std::memchr(at, 0xFF, static_cast<std::size_t>(end - at)));
        if (marker == nullptr || marker + 1 >= end) return false;  // the image has no end
        bits_.Append(at, marker);
        const std::uint8_t code = marker[1];
        at = marker + 2;
        if (code == 0x00) {
            bits_.Append(0xFF);
        } else if (code >= kRst0 && code <= kRst7) {
            if (restartInterval_ == 0 || code != kRst0 + expectedRestart) return false;
            expectedRestart = (expectedRestart + 1) % 8;
            // No more intervals than MCUs: a stream of markers cannot grow the index.
            if (intervalStarts_.size() >= mcuCount) return false;
            intervalStarts_.push_back(8 * static_cast<std::uint64_t>(bits_.Size()));
        } else if (code == kEoi) {
            break;
        } else {
            return false;  // fill bytes, a second scan, DNL, tables between scans...
        }
    }
    bits_.Finish();
    const std::size_t intervals = restartInterval_ == 0
                                      ? 1
                                      : (mcuCount + static_cast<std::size_t>(restartInterval_) - 1) /
                                            static_cast<std::size_t>(restartInterval_);
    return intervalStarts_.size() == intervals;
}

bool ScanIndex::IndexMcus() {
    const int mcuCount = McuCount();
    const int interval = restartInterval_ == 0 ? mcuCount : restartInterval_;
    // Every block takes at least two bits (its DC and its end of block), so the data bounds the
    // number of MCUs worth reserving for.
    const std::uint64_t plausible = bits_.DataBits() / (2 * blocks_.size()) + 1;
    starts_.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(plausible, static_cast<std::uint64_t>(mcuCount))));
    predictions_.reserve(starts_.capacity());
    // Each block's tables looked up once, not at every block of every MCU.
    struct BlockTables {
        const HuffmanDecoder* dc;
        const HuffmanDecoder* ac;
        std::size_t component;
    };
    std::array<BlockTables, kBlocksInMcuLimit> tables{};
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const ScanComponent& c = components_[static_cast<std::size_t>(blocks_[b].component)];
        tables[b] = {dcDecoder_[static_cast<std::size_t>(c.dcTable)].get(),
                     acDecoder_[static_cast<std::size_t>(c.acTable)].get(),
                     static_cast<std::size_t>(blocks_[b].component)};
    }
    const std::span<const BlockTables> mcuTables(tables.data(), blocks_.size());
    for (std::size_t k = 0; k < intervalStarts_.size(); ++k) {
        BitCursor cursor(bits_, intervalStarts_[k]);
        const std::uint64_t limit =
            k + 1 < intervalStarts_.size() ? intervalStarts_[k + 1] : bits_.DataBits();
        std::array<std::int16_t, 3> prediction{};
        const int first = static_cast<int>(k) * interval;
        const int last = std::min(mcuCount, first + interval);
        for (int mcu = first; mcu < last; ++mcu) {
            starts_.push_back(cursor.Position());
            predictions_.push_back(prediction);
            for (const BlockTables& block : mcuTables) {
                if (!SkipBlock(cursor, *block.dc, *block.ac, prediction[block.component]) ||
                    cursor.Position() > limit) {
                    return false;
                }
            }
        }
        // What follows the interval's last MCU is padding to the next byte, nothing more: the
        // full decoder reports extra bytes as corrupt data.
        if (limit - cursor.Position() >= 8) return false;
        intervalEnds_.push_back(cursor.Position());
    }
    return true;
}

BlockLayout ScanIndex::Layout() const {
    BlockLayout layout;
    layout.width = width_;
    layout.height = height_;
    for (const ScanComponent& c : components_) layout.components.push_back({c.horizontal, c.vertical});
    return layout;
}

std::uint64_t ScanIndex::McuEnd(int mcu) const {
    const int interval = restartInterval_ == 0 ? McuCount() : restartInterval_;
    if (mcu + 1 < McuCount() && (mcu + 1) % interval != 0) return starts_[static_cast<std::size_t>(mcu + 1)];
    return intervalEnds_[static_cast<std::size_t>(mcu / interval)];
}

void ScanIndex::DecodeMcu(int mcu, std::span<Coefficients> blocks) const {
    BitCursor cursor(bits_, McuStart(mcu));
    std::array<std::int16_t, 3> prediction = Predictions(mcu);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const ScanComponent& c = components_[static_cast<std::size_t>(blocks_[b].component)];
        // The index decoded these very bits once already.
        if (!DecodeBlock(cursor, *dcDecoder_[static_cast<std::size_t>(c.dcTable)],
                         *acDecoder_[static_cast<std::size_t>(c.acTable)],
                         prediction[static_cast<std::size_t>(blocks_[b].component)], &blocks[b])) {
            throw Exception("ScanIndex: MCU " + std::to_string(mcu) + " no longer decodes");
        }
    }
}

}  // namespace camvex::sourcejpeg
