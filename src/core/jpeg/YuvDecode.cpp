// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/YuvDecode.h"

#include "bitmap/Bitmap.h"
#include "jpeg/JpegSession.h"

namespace camvex::jpeg {
namespace {

// Accepts only three-component YCbCr with luma sampled 2 x 2 and both chroma components 1 x 1, so
// each chroma plane is half the luma's width and height.
bool Is420Colour(const jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components != 3 || cinfo.jpeg_color_space != JCS_YCbCr) return false;
    const jpeg_component_info* components = cinfo.comp_info;
    return components[0].h_samp_factor == 2 && components[0].v_samp_factor == 2 &&
           components[1].h_samp_factor == 1 && components[1].v_samp_factor == 1 &&
           components[2].h_samp_factor == 1 && components[2].v_samp_factor == 1;
}

bool FitsFrame(const jpeg_decompress_struct& cinfo) {
    // Widened to 64 bits before the limit check; a zero width or height fails the check.
    const auto width = static_cast<std::int64_t>(cinfo.image_width);
    const auto height = static_cast<std::int64_t>(cinfo.image_height);
    return width > 0 && height > 0 && Bitmap::WithinLimits(width, height);
}

}  // namespace

bool DecodeYuv420(std::span<const std::uint8_t> jpeg, YuvFrame& frame) {
    if (jpeg.empty()) return false;
    Decompressor session(jpeg.data(), jpeg.size(), nullptr);
    jpeg_decompress_struct& cinfo = session.cinfo;
    if (!Guarded(session.errors, [&] { jpeg_read_header(&cinfo, TRUE); })) return false;
    if (!Is420Colour(cinfo) || !FitsFrame(cinfo)) return false;
    // Raw output hands over the planes as stored, skipping libjpeg's upsampling and colour
    // conversion.
    cinfo.raw_data_out = TRUE;
    cinfo.out_color_space = JCS_YCbCr;
    if (!Guarded(session.errors, [&] { jpeg_start_decompress(&cinfo); })) return false;
    // The frame is sized before any row pointers are taken from it.
    frame.SetSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    // One call takes an iMCU row: 16 luma rows and 8 rows of each chroma plane.
    JSAMPROW luma[16];
    JSAMPROW blue[8];
    JSAMPROW red[8];
    JSAMPARRAY planes[3] = {luma, blue, red};
    const bool read = Guarded(session.errors, [&] {
        while (cinfo.output_scanline < cinfo.output_height) {
            const int top = static_cast<int>(cinfo.output_scanline);
            for (int i = 0; i < 16; ++i) luma[i] = frame.Row(YuvFrame::kY, top + i);
            for (int i = 0; i < 8; ++i) {
                // Chroma rows sit at half the luma row: for top 32, rows 16 to 23 of each chroma
                // plane are filled.
                blue[i] = frame.Row(YuvFrame::kCb, top / 2 + i);
                red[i] = frame.Row(YuvFrame::kCr, top / 2 + i);
            }
            // A call that returns no rows would leave output_scanline unchanged and the loop
            // running forever.
            if (jpeg_read_raw_data(&cinfo, planes, 16) == 0) break;
        }
        jpeg_finish_decompress(&cinfo);
    });
    // An early break leaves output_scanline short of output_height, so the result is false; so is
    // any corrupt-data warning.
    return read && cinfo.output_scanline >= cinfo.output_height && !session.errors.corruptData;
}

}  // namespace camvex::jpeg
