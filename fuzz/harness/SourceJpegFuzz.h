// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the source-preserving writer's fuzz target does with one input (shared with the regression
// replay in tests/robustness): any source JPEG either falls back, fails with an exception, or gives
// frames that keep its coefficients outside the drawn blocks, first write and repeated write alike.
// A broken promise aborts.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "sourcejpeg/CoefficientCheck.h"
#include "sourcejpeg/CoefficientJpeg.h"
#include "sourcejpeg/SourceFrameWriter.h"

namespace camvex::fuzz {

// Paints stripes over the whole band, also outside the rectangle it was given: only the blocks
// under the rectangle may take the change.
inline void PaintWholeBand(Bitmap& pixels, int, int) {
    for (int y = 0; y < pixels.Height(); y += 2) {
        for (int x = 0; x < 3 * pixels.Width(); ++x) pixels.Row(y)[x] = static_cast<std::uint8_t>(x * 7);
    }
}

inline void RunSourceJpegInput(std::span<const std::uint8_t> input) {
    using sourcejpeg::PixelRect;
    // Pictures above a megapixel cost seconds each and find nothing smaller ones do not.
    constexpr std::int64_t kMaxPixels = 1'000'000;
    try {
        {
            sourcejpeg::CoefficientImage header(input.data(), input.size());
            const auto& layout = header.Layout();
            if (static_cast<std::int64_t>(layout.width) * layout.height > kMaxPixels) return;
        }
        sourcejpeg::SourceFrameWriter writer;
        if (writer.Load(input) != sourcejpeg::Fallback::None) return;
        const int width = writer.Layout().width;
        const int height = writer.Layout().height;
        const PixelRect watermark{1, 1, 60, 12};
        writer.DrawFixed(watermark, PaintWholeBand);
        const PixelRect first{width - 50, height - 14, 48, 12};
        const std::vector<std::uint8_t> written = writer.Write(first, PaintWholeBand);
        if (!sourcejpeg::CoefficientDifference(input, written, {watermark, first}).empty()) std::abort();
        const PixelRect later{width - 58, height - 14, 56, 12};
        const std::vector<std::uint8_t> repeated = writer.Write(later, PaintWholeBand);
        if (!sourcejpeg::CoefficientDifference(input, repeated, {watermark, first, later}).empty())
            std::abort();
    } catch (const Exception&) {
    }
}

}  // namespace camvex::fuzz
