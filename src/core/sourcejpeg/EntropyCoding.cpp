// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/EntropyCoding.h"

#include <numeric>

#include "base/Errors.h"
#include "jpeg/JpegSession.h"

namespace camvex::sourcejpeg {
namespace {

// Moves a libjpeg table into DHT form: bits[1..16] become counts[0..15], and as many huffval
// entries as the counts add up to become the symbols, at most 256 of them, the size of huffval.
HuffmanSpec SpecOf(const JHUFF_TBL& table) {
    HuffmanSpec spec;
    int total = 0;
    for (int length = 1; length <= 16; ++length) {
        spec.counts[static_cast<std::size_t>(length - 1)] = table.bits[length];
        total += table.bits[length];
    }
    spec.symbols.assign(table.huffval, table.huffval + std::min(total, 256));
    return spec;
}

// Runs jpeg_set_defaults on a throwaway compressor set up for three-component YCbCr input, which
// installs libjpeg's standard Huffman tables, and copies them out: slots 0 and 1 hold DC tables 0
// and 1, slots 2 and 3 AC tables 0 and 1. A libjpeg error throws from the constructor.
struct StandardSpecs {
    std::array<HuffmanSpec, 4> specs;  // DC luma, DC chroma, AC luma, AC chroma
    StandardSpecs() {
        std::vector<std::uint8_t> unused;
        jpeg::Compressor session(unused, nullptr);
        const bool made = jpeg::Guarded(session.errors, [&] {
            session.cinfo.in_color_space = JCS_YCbCr;
            session.cinfo.input_components = 3;
            jpeg_set_defaults(&session.cinfo);
        });
        if (!made) session.ThrowFailure();
        for (int table = 0; table < 2; ++table) {
            specs[static_cast<std::size_t>(table)] = SpecOf(*session.cinfo.dc_huff_tbl_ptrs[table]);
            specs[static_cast<std::size_t>(2 + table)] = SpecOf(*session.cinfo.ac_huff_tbl_ptrs[table]);
        }
    }
};

// Canonical code assignment; false when a length holds more codes than it can.
template <class Visit>
bool AssignCodes(const HuffmanSpec& spec, Visit&& visit) {
    const int total = std::accumulate(spec.counts.begin(), spec.counts.end(), 0);
    // The count total must match the symbol list, or `index` in the visits below would run past
    // it.
    if (total > 256 || static_cast<std::size_t>(total) != spec.symbols.size()) return false;
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int n = 0; n < spec.counts[static_cast<std::size_t>(length - 1)]; ++n) {
            // A length L has room for 2^L codes, so reaching 1 << length means too many codes: a
            // count of 3 at length 1 gives codes 0 and 1, then 2 fails.
            if (code >= (1u << length)) return false;
            visit(length, code, index);
            ++code;
            ++index;
        }
        // Doubling after every length, empty ones included, gives the canonical first code of the
        // next: one code 0 of length 1 makes the first 2-bit code 10.
        code <<= 1;
    }
    return true;
}

}  // namespace

// Any table other than 0 counts as 1, so dc false with table 1 picks slot 3; the tables are built
// on the first call.
const HuffmanSpec& StandardHuffmanSpec(bool dc, int table) {
    static const StandardSpecs standard;
    return standard.specs[static_cast<std::size_t>((dc ? 0 : 2) + (table == 0 ? 0 : 1))];
}

bool HuffmanDecoder::Build(const HuffmanSpec& spec, bool forSkipping) {
    fast_.fill(0);
    if (forSkipping) skip_.fill({0, 0, 0, 0});
    // -1 marks a length with no codes: every code read is at least 0, so Decode's test fails at
    // that length.
    maxCode_.fill(-1);
    offset_.fill(0);
    symbols_ = spec.symbols;
    std::array<bool, 17> seen{};
    std::array<std::uint8_t, 1 << kSkipBits> codeLengths{};
    const bool valid = AssignCodes(spec, [&](int length, std::uint32_t code, std::size_t index) {
        if (!seen[static_cast<std::size_t>(length)]) {
            seen[static_cast<std::size_t>(length)] = true;
            // Set at each length's first code, so that code + offset is the symbol's index for
            // every code of that length: a 2-bit code 00 at index 0 and then a 3-bit code 010 at
            // index 1 give offset -1.
            offset_[static_cast<std::size_t>(length)] =
                static_cast<std::int32_t>(index) - static_cast<std::int32_t>(code);
        }
        maxCode_[static_cast<std::size_t>(length)] = static_cast<std::int32_t>(code);
        const int symbol = spec.symbols[index];
        const int size = symbol & 15;
        const int run = symbol >> 4;
        // Skipping needs only the code in the look-up bits, not the value after it. Sizes above
        // 10 are left to the long way, which refuses them.
        if (forSkipping && length <= kSkipBits && size <= 10) {
            const int spare = kSkipBits - length;
            Skip entry{static_cast<std::uint8_t>(length + size), 0, 0, 0};
            if (size == 0) {
                // Symbol 0xF0 passes 16 zeros; every other size-0 symbol is taken as the end of
                // the block.
                entry.advance = run == 15 ? std::uint8_t{16} : kEndOfBlock;
            } else {
                entry.advance = static_cast<std::uint8_t>(run + 1);
            }
            // Every index whose top `length` bits are the code gets the entry: a 4-bit code fills
            // 256 of the 4096.
            for (std::uint32_t fill = 0; fill < (1u << spare); ++fill) {
                skip_[(code << spare) | fill] = entry;
                codeLengths[(code << spare) | fill] = static_cast<std::uint8_t>(length);
            }
        }
        if (length <= kLookahead) {
            const int spare = kLookahead - length;
            const auto entry = static_cast<std::uint16_t>((length << 8) | spec.symbols[index]);
            for (std::uint32_t fill = 0; fill < (1u << spare); ++fill) fast_[(code << spare) | fill] = entry;
        }
    });
    // Pairs: the second symbol is known when its code lies in the bits the first and its value
    // left of the look-up.
    for (std::uint32_t index = 0; forSkipping && index < skip_.size(); ++index) {
        Skip& entry = skip_[index];
        if (entry.advance == 0 || entry.advance == kEndOfBlock || entry.bits >= kSkipBits) continue;
        // Drops the first symbol's code and value bits from the index, with zeros shifted in
        // below: an entry of 5 bits looks up its index << 5, cut to 12 bits.
        const std::uint32_t rest = (index << entry.bits) & ((1u << kSkipBits) - 1);
        const Skip& second = skip_[rest];
        // Only the second code has to lie within the 12 bits, where the zero fill cannot change
        // it; its value may reach past them, as pairBits counts.
        if (second.advance == 0 || entry.bits + codeLengths[rest] > kSkipBits) continue;
        entry.pairBits = static_cast<std::uint8_t>(entry.bits + second.bits);
        entry.pairAdvance = second.advance == kEndOfBlock
                                ? kEndOfBlock
                                : static_cast<std::uint8_t>(entry.advance + second.advance);
    }
    return valid;
}

// Decoders are matched by the whole spec and the skipping flag; an invalid spec is not kept, so it
// is built and refused again on each call. Being thread_local, the cache needs no lock.
std::shared_ptr<const HuffmanDecoder> SharedDecoder(const HuffmanSpec& spec, bool forSkipping) {
    struct Kept {
        HuffmanSpec spec;
        bool forSkipping = false;
        std::shared_ptr<const HuffmanDecoder> decoder;
    };
    // Room for a colour stream's four tables and a few more; the oldest goes first.
    static constexpr std::size_t kKept = 8;
    thread_local std::array<Kept, kKept> kept;
    thread_local std::size_t next = 0;
    for (const Kept& entry : kept)
        if (entry.decoder && entry.forSkipping == forSkipping && entry.spec == spec) return entry.decoder;
    auto decoder = std::make_shared<HuffmanDecoder>();
    if (!decoder->Build(spec, forSkipping)) return nullptr;
    kept[next] = {spec, forSkipping, decoder};
    next = (next + 1) % kKept;
    return decoder;
}

bool HuffmanEncoder::Build(const HuffmanSpec& spec) {
    codes_.fill(0);
    lengths_.fill(0);
    return AssignCodes(spec, [&](int length, std::uint32_t code, std::size_t index) {
        const std::uint8_t symbol = spec.symbols[index];
        // A symbol listed twice keeps its first (shortest) code.
        if (lengths_[symbol] != 0) return;
        codes_[symbol] = code;
        lengths_[symbol] = static_cast<std::uint8_t>(length);
    });
}

}  // namespace camvex::sourcejpeg
