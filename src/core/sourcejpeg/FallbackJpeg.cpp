#include "sourcejpeg/FallbackJpeg.h"

#include <algorithm>

#include "jpeg/JpegSession.h"

namespace camvex::sourcejpeg {

std::vector<std::uint8_t> EncodeFallbackJpeg(const std::uint8_t* firstRow, std::ptrdiff_t rowStep, int width,
                                             int height, std::int32_t quality) {
    const int percent = std::clamp((quality + 50) / 100, 1, 100);
    std::vector<std::uint8_t> output;
    jpeg::Compressor session(output, nullptr);
    jpeg_compress_struct& cinfo = session.cinfo;
    const bool written = jpeg::Guarded(session.errors, [&] {
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, percent, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            auto row =
                const_cast<JSAMPROW>(firstRow + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * rowStep);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    if (!written) session.ThrowFailure();
    return output;
}

}  // namespace camvex::sourcejpeg
