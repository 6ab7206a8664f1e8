// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/UncompressedCodec.h"

#include <cstdlib>
#include <cstring>

#include "base/Errors.h"
#include "codec/BitmapFormat.h"
#include "codec/CodecDescriptor.h"

namespace camvex {

// Both defaults are read from the descriptor, so the values this engine reports match the
// descriptor's.
std::int32_t UncompressedCodec::DefaultQuality() const { return UncompressedDescriptor().defaultQuality; }

std::int32_t UncompressedCodec::DefaultKeyFrameRate() const {
    return UncompressedDescriptor().defaultKeyFrameRate;
}

// Unlike the JPEG engine, the sign of biHeight is copied, so the output header keeps the input's
// orientation.
std::vector<std::uint8_t> UncompressedCodec::OutputFormat(const BitmapInfoHeader& input) {
    BitmapInfoHeader output;
    output.biWidth = input.biWidth;
    output.biHeight = input.biHeight;
    output.biBitCount = 24;
    output.biCompression = 0;  // BI_RGB
    output.biSizeImage = static_cast<std::uint32_t>(Bgr24ImageBytes(input.biWidth, input.biHeight));
    std::vector<std::uint8_t> format(kBitmapInfoHeaderBytes);
    WriteBitmapInfoHeader(output, format);
    return format;
}

// The limit is exactly one raw frame, with no headroom, because Compress only copies bytes.
std::uint32_t UncompressedCodec::MaxFrameBytes(const BitmapInfoHeader& input) const {
    return static_cast<std::uint32_t>(Bgr24ImageBytes(input.biWidth, input.biHeight));
}

void UncompressedCodec::Begin(const BitmapInfoHeader& input) {
    imageBytes_ = Bgr24ImageBytes(input.biWidth, input.biHeight);
    // The height is widened to 64 bits before abs, so a height of INT32_MIN cannot overflow.
    height_ = static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(input.biHeight)));
}

std::uint32_t UncompressedCodec::Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                          std::int32_t /*frameNumber*/, std::int32_t /*quality*/,
                                          std::span<std::uint8_t> output, bool& keyFrame) {
    // Zero means Begin was never called or End has reset the sequence.
    if (imageBytes_ == 0) throw Exception("Compression sequence not begun");
    if (inputBits.size() < imageBytes_ || output.size() < imageBytes_)
        throw Exception("Frame buffer too small");
    if (topDown) {
        // The file holds bottom-up rows.
        const std::size_t stride = imageBytes_ / height_;
        for (std::size_t y = 0; y < height_; ++y) {
            // Input row y lands at output row height−1−y. For a height of 3, rows 0, 1 and 2
            // become rows 2, 1 and 0.
            std::memcpy(output.data() + (height_ - 1 - y) * stride, inputBits.data() + y * stride, stride);
        }
    } else {
        // Bottom-up input already has the file's row order, so the whole image is copied in one
        // call.
        std::memcpy(output.data(), inputBits.data(), imageBytes_);
    }
    keyFrame = true;
    return static_cast<std::uint32_t>(imageBytes_);
}

}  // namespace camvex
