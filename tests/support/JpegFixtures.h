// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test helpers: JPEG streams made on the spot (no binary fixtures in the repository).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"

namespace camvex::test_support {

// A picture with structure in both directions (diagonal colour ramps and a bright square), so
// that decoding mistakes (swapped channels, shifted rows) change pixels.
inline Bitmap MakeTestPattern(int width, int height, int frameNumber = 0) {
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            const bool square =
                ((x + frameNumber * 4) % width) < width / 4 && y > height / 3 && y < height * 2 / 3;
            row[3 * x + 0] =
                static_cast<std::uint8_t>(square ? 250 : (x * 255) / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] =
                static_cast<std::uint8_t>(square ? 250 : (y * 255) / (height > 1 ? height - 1 : 1));
            row[3 * x + 2] = static_cast<std::uint8_t>(square ? 250 : ((x + y) * 127) / (width + height));
        }
    }
    return bitmap;
}

// A single colour everywhere (blue, green, red).
inline Bitmap MakeSolid(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
    return bitmap;
}

struct JpegOptions {
    int quality = 85;
    bool gray = false;
    bool progressive = false;
};

inline std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, const JpegOptions& options = {}) {
    TJPEGImage image;
    image.Assign(bitmap);
    image.SetJpegQuality(static_cast<std::uint8_t>(options.quality));
    image.SetForceGray(options.gray);
    image.SetProgressiveFile(options.progressive);
    image.Compress();
    return image.JpegBytes();
}

// A JPEG stream of the test pattern at width x height.
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, const JpegOptions& options = {},
                                          int frameNumber = 0) {
    return EncodeJpeg(MakeTestPattern(width, height, frameNumber), options);
}

// Pads a JPEG stream to exactly sizeBytes by a comment segment right after the start-of-image
// marker: still a complete, valid stream.
inline std::vector<std::uint8_t> PadJpegTo(const std::vector<std::uint8_t>& jpeg, std::size_t sizeBytes) {
    constexpr std::size_t kSegmentOverhead = 4;  // FF FE and the 2-byte length
    if (sizeBytes < jpeg.size() + kSegmentOverhead || sizeBytes - jpeg.size() - 2 > 0xFFFF) {
        throw std::invalid_argument("PadJpegTo: size out of reach");
    }
    const std::size_t segmentLength = sizeBytes - jpeg.size() - 2;  // counts its own 2 length bytes
    std::vector<std::uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
    padded.push_back(0xFF);
    padded.push_back(0xFE);
    padded.push_back(static_cast<std::uint8_t>(segmentLength >> 8));
    padded.push_back(static_cast<std::uint8_t>(segmentLength));
    padded.resize(padded.size() + segmentLength - 2, 'x');
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    return padded;
}

// Removes every DHT (define Huffman table) segment, as Motion-JPEG camera frames leave them out.
inline std::vector<std::uint8_t> StripHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (marker == 0xDA) break;  // start of scan: the rest is entropy-coded data
        if (marker != 0xC4)
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

// Mean absolute difference of two 24-bit bitmaps of one size (per channel value).
inline double MeanAbsoluteDifference(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    }
    return a.Empty() ? 0 : sum / (static_cast<double>(a.Width()) * a.Height() * 3);
}

// The header of a small JPEG with its frame size rewritten.
inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height) {
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        if (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        at += 2 + ((static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    throw std::runtime_error("no frame header");
}

// A flat 16 x 16 picture of four-sample pixels, stored as given, in the JPEG colour space `space`
// (CMYK or YCCK), with or without the Adobe marker that says the samples are inverted.
inline std::vector<std::uint8_t> MakeInkJpeg(std::array<std::uint8_t, 4> samples, J_COLOR_SPACE space,
                                             bool adobeMarker) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long sizeBytes = 0;
    jpeg_mem_dest(&cinfo, &buffer, &sizeBytes);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, space);
    cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < 16; ++x) row.insert(row.end(), samples.begin(), samples.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + sizeBytes);
    std::free(buffer);
    return bytes;
}

// A four-component JPEG written straight through libjpeg.
inline std::vector<std::uint8_t> MakeCmykJpeg() { return MakeInkJpeg({100, 100, 100, 100}, JCS_CMYK, true); }

}  // namespace camvex::test_support
