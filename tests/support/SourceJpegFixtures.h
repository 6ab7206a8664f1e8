// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Source JPEGs of the kinds cameras write (baseline 4:2:0 and 4:2:2, gray, progressive, without
// Huffman tables, with restart markers), made on the spot with libjpeg, and a plain decoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// clang-format off: jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// clang-format on

#include "bitmap/Bitmap.h"

namespace camvex::test_support {

struct SourceKind {
    std::string name;
    int lumaHorizontal = 2;  // chroma is 1 x 1; the luma factors give 4:2:0 (2, 2), 4:2:2 (2, 1)...
    int lumaVertical = 2;
    bool gray = false;
    bool progressive = false;
    int restartInterval = 0;  // in MCUs
    bool withoutHuffmanTables = false;
    bool arithmetic = false;
    bool cmyk = false;
    int quality = 80;
    bool optimizedTables = false;  // Huffman tables made for the picture (they lack what it does not use)
};

inline void PrintTo(const SourceKind& kind, std::ostream* out) { *out << kind.name; }

// A street-like picture: smooth ramps, hard edges and fine texture, so every block has detail.
inline Bitmap MakeStreetPicture(int width, int height, int seed = 0) {
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = static_cast<int>(state % 41) - 20;
            const bool building = (x / 37 + y / 53 + seed) % 3 == 0;
            const int base = building ? 90 + (x % 11) * 6 : 40 + (x + y) * 150 / (width + height);
            auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            row[3 * x + 0] = clamp(base + noise + (y * 60) / height);
            row[3 * x + 1] = clamp(base + noise / 2 + 10);
            row[3 * x + 2] = clamp(base + noise + (building ? 40 : 0));
        }
    }
    return bitmap;
}

namespace detail {
inline void FailHard(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(stderr, "test JPEG helper: %s\n", message);
    std::abort();
}

// Removes every DHT segment, as many MJPEG cameras do (decoders then use the standard tables).
inline std::vector<std::uint8_t> StripHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (marker == 0xDA) break;
        if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + length);
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + i, jpeg.end());
    return out;
}
}  // namespace detail

inline std::vector<std::uint8_t> MakeSourceJpeg(const Bitmap& picture, const SourceKind& kind) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = detail::FailHard;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    if (kind.gray) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (kind.cmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, kind.quality, TRUE);
    if (!kind.gray && !kind.cmyk) {
        cinfo.comp_info[0].h_samp_factor = kind.lumaHorizontal;
        cinfo.comp_info[0].v_samp_factor = kind.lumaVertical;
    }
    if (kind.progressive) jpeg_simple_progression(&cinfo);
    if (kind.optimizedTables) cinfo.optimize_coding = TRUE;
    cinfo.restart_interval = static_cast<unsigned>(kind.restartInterval);
    cinfo.arith_code = kind.arithmetic ? TRUE : FALSE;
    std::vector<std::uint8_t> rgbRow;
    if (kind.cmyk) {
        // CMYK input: four bytes a pixel.
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        rgbRow.resize(static_cast<std::size_t>(picture.Width()) * 4);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* source = picture.Row(static_cast<int>(cinfo.next_scanline));
        JSAMPROW row = const_cast<JSAMPROW>(source);
        if (kind.cmyk) {
            for (int x = 0; x < picture.Width(); ++x) {
                for (int k = 0; k < 3; ++k)
                    rgbRow[4 * x + k] = static_cast<std::uint8_t>(255 - source[3 * x + k]);
                rgbRow[4 * x + 3] = 0;
            }
            row = rgbRow.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return kind.withoutHuffmanTables ? detail::StripHuffmanTables(jpeg) : jpeg;
}

// Decodes to 24-bit pixels with the library's defaults (accurate integer transform, smooth
// chroma upsampling), as a player would.
inline Bitmap DecodePlain(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = detail::FailHard;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    Bitmap bitmap(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                  PixelFormat::Bgr24);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bitmap.Row(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return bitmap;
}

// True when the stream carries the marker (outside entropy-coded data is enough for SOFn/DHT
// checks on streams this program writes).
inline bool HasMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        if (jpeg[i + 1] == marker) return true;
        if (jpeg[i + 1] == 0xDA) return false;
        i += 2 + ((static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return false;
}

// The picture as a colour JPEG at quality 90 whose luma has these sampling factors against chroma
// 1 x 1 (2, 2 is 4:2:0; 1, 1 is 4:4:4; 2, 1 is 4:2:2), or a gray one.
inline std::vector<std::uint8_t> EncodeJpegSampled(const Bitmap& picture, int lumaH, int lumaV,
                                                   bool gray = false, bool progressive = false) {
    return MakeSourceJpeg(picture, {.name = "sampled",
                                    .lumaHorizontal = lumaH,
                                    .lumaVertical = lumaV,
                                    .gray = gray,
                                    .progressive = progressive,
                                    .quality = 90});
}

}  // namespace camvex::test_support
