// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/CoefficientCheck.h"

#include <cstring>

#include "base/Errors.h"
#include "sourcejpeg/CoefficientJpeg.h"

namespace camvex::sourcejpeg {
namespace {

// Two null tables count as equal and one null as different; otherwise only the 64 divisors are
// compared.
bool SameTable(const JQUANT_TBL* a, const JQUANT_TBL* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(a->quantval, b->quantval, sizeof a->quantval) == 0;
}

}  // namespace

// Both headers are parsed before either image's coefficients are read, so a layout mismatch is
// reported without decoding; then, component by component, the table is checked before the blocks,
// row by row, and the first difference found is the one returned.
std::string CoefficientDifference(std::span<const std::uint8_t> source, std::span<const std::uint8_t> frame,
                                  const std::vector<PixelRect>& drawn) {
    try {
        CoefficientImage original(source.data(), source.size());
        CoefficientImage written(frame.data(), frame.size());
        if (original.Layout() != written.Layout()) return "size or sampling differs from the source";
        original.ReadCoefficients();
        written.ReadCoefficients();
        const BlockLayout& layout = original.Layout();
        const int componentCount = static_cast<int>(layout.components.size());
        for (int c = 0; c < componentCount; ++c) {
            // The tables the coefficients were quantised with, as saved by the decoder.
            if (!SameTable(original.Info().comp_info[c].quant_table,
                           written.Info().comp_info[c].quant_table)) {
                return "quantisation table of component " + std::to_string(c) + " differs from the source";
            }
            std::vector<BlockRange> touched;
            // touched[i] is rectangle i's block range in component c; the check can only run once
            // the layouts have matched, so both images have the same blocks.
            for (const PixelRect& rect : drawn) touched.push_back(TouchedBlocks(layout, rect)[c]);
            for (int row = 0; row < layout.HeightInBlocks(c); ++row) {
                const JBLOCKROW a = original.BlockRow(c, row);
                const JBLOCKROW b = written.BlockRow(c, row);
                for (int column = 0; column < layout.WidthInBlocks(c); ++column) {
                    bool skip = false;
                    for (const BlockRange& range : touched) skip = skip || range.Contains(column, row);
                    // A block any drawn rectangle touches is exempt; every other block must match
                    // in all 64 stored coefficients.
                    if (skip || std::memcmp(a[column], b[column], sizeof(JBLOCK)) == 0) continue;
                    return "component " + std::to_string(c) + " block (" + std::to_string(column) + ", " +
                           std::to_string(row) + ") differs from the source";
                }
            }
        }
        return {};
    } catch (const Exception& error) {
        // A failure of either stream thrown as Exception, while parsing or while reading
        // coefficients, becomes the result text instead of propagating.
        return std::string("unreadable JPEG: ") + error.what();
    }
}

}  // namespace camvex::sourcejpeg
