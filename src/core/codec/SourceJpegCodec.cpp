// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/SourceJpegCodec.h"

#include <cstdlib>
#include <cstring>

#include "base/Errors.h"
#include "codec/BitmapFormat.h"
#include "codec/CodecInfo.h"
#include "sourcejpeg/FallbackJpeg.h"

namespace camvex {

// The output header keeps the input width but always has a positive height. Its size field starts
// as the raw 24-bit picture size, computed from the input's signed height.
std::vector<std::uint8_t> SourceJpegCodec::OutputFormat(const BitmapInfoHeader& input) {
    BitmapInfoHeader output;
    output.biWidth = input.biWidth;
    output.biHeight = std::abs(input.biHeight);
    output.biBitCount = 24;
    output.biCompression = MakeFourCC("MJPG");
    output.biSizeImage = static_cast<std::uint32_t>(Bgr24ImageBytes(input.biWidth, input.biHeight));
    std::vector<std::uint8_t> format(kBitmapInfoHeaderBytes);
    WriteBitmapInfoHeader(output, format);
    return format;
}

// A baseline JPEG of any content stays below twice the raw picture plus its headers.
std::uint32_t SourceJpegCodec::MaxFrameBytes(const BitmapInfoHeader& input) const {
    // For example, a raw picture of 921600 bytes allows 2 × 921600 + 65536 = 1908736 bytes for one
    // encoded frame.
    return static_cast<std::uint32_t>(2 * Bgr24ImageBytes(input.biWidth, input.biHeight) + 65536);
}

// A nonzero width_ marks a begun sequence, and End sets it back to 0. The height is stored
// positive, so row arithmetic in Compress never sees a negative count.
void SourceJpegCodec::Begin(const BitmapInfoHeader& input) {
    width_ = input.biWidth;
    height_ = std::abs(input.biHeight);
}

std::uint32_t SourceJpegCodec::Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                        std::int32_t /*frameNumber*/, std::int32_t quality,
                                        std::span<std::uint8_t> output, bool& keyFrame) {
    if (width_ == 0) throw Exception("Compression sequence not begun");
    const std::size_t imageBytes = Bgr24ImageBytes(width_, height_);
    if (inputBits.size() < imageBytes) throw Exception("Frame buffer too small");
    // The stride includes any row padding in the image size. For example, 921600 bytes over 480
    // rows gives 1920 bytes per row.
    const auto stride = static_cast<std::ptrdiff_t>(imageBytes / static_cast<std::size_t>(height_));
    // For bottom-up input the encoder starts at the last row and steps backwards by a negative
    // stride, so it always reads the top row first.
    const std::uint8_t* top = topDown ? inputBits.data() : inputBits.data() + (height_ - 1) * stride;
    const std::vector<std::uint8_t> jpeg =
        sourcejpeg::EncodeFallbackJpeg(top, topDown ? stride : -stride, width_, height_, quality);
    // The size can only be checked once encoding is done, because the encoder returns a fresh
    // vector rather than writing into output.
    if (jpeg.size() > output.size()) throw Exception("Frame buffer too small");
    std::memcpy(output.data(), jpeg.data(), jpeg.size());
    keyFrame = true;
    return static_cast<std::uint32_t>(jpeg.size());
}

}  // namespace camvex
