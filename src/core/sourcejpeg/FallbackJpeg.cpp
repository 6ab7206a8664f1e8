// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/FallbackJpeg.h"

#include <algorithm>

#include "jpeg/JpegSession.h"
#include "sourcejpeg/BgrInput.h"

namespace camvex::sourcejpeg {

std::vector<std::uint8_t> EncodeFallbackJpeg(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int width,
                                             int height, std::int32_t quality) {
    // Maps quality 0..10000 to libjpeg's 1..100 percent, rounding to nearest: 7549 gives 75, 7550
    // gives 76, and 0 is raised to 1.
    const int percent = std::clamp((quality + 50) / 100, 1, 100);
    std::vector<std::uint8_t> output;
    jpeg::Compressor session(output, nullptr);
    jpeg_compress_struct& cinfo = session.cinfo;
    const bool written = jpeg::Guarded(session.errors, [&] {
        SetBgrInput(cinfo, width, height);
        jpeg_set_quality(&cinfo, percent, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // jpeg_write_scanlines takes non-const rows; stepping by rowStep lets bottom-up
            // pictures pass with a negative step.
            auto row =
                const_cast<JSAMPROW>(firstRow + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * rowStep);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    // A libjpeg error inside Guarded turns into the throw here.
    if (!written) session.ThrowFailure();
    return output;
}

}  // namespace camvex::sourcejpeg
