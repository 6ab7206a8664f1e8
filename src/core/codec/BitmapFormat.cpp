// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/BitmapFormat.h"

#include <cstdlib>
#include <string>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace camvex {
namespace {

// The offset is the sum of the fields before biSizeImage: biSize 4 + biWidth 4 + biHeight 4 +
// biPlanes 2 + biBitCount 2 + biCompression 4 = 20 bytes.
constexpr std::size_t kBiSizeImageOffset = 20;

}  // namespace

BitmapInfoHeader ReadBitmapInfoHeader(std::span<const std::uint8_t> format) {
    // The length check comes before the reader, which takes exactly 40 bytes in the fields below.
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    LeReader in(format);
    BitmapInfoHeader header;
    header.biSize = in.U32();
    header.biWidth = static_cast<std::int32_t>(in.U32());
    header.biHeight = static_cast<std::int32_t>(in.U32());
    header.biPlanes = in.U16();
    header.biBitCount = in.U16();
    header.biCompression = in.U32();
    header.biSizeImage = in.U32();
    header.biXPelsPerMeter = static_cast<std::int32_t>(in.U32());
    header.biYPelsPerMeter = static_cast<std::int32_t>(in.U32());
    header.biClrUsed = in.U32();
    header.biClrImportant = in.U32();
    // Width must be positive, but height may have either sign (negative means top-down rows). The
    // absolute value and the area are computed in 64 bits, so INT32_MIN and large products cannot
    // overflow.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biWidth > Bitmap::kMaxSide ||
        std::abs(static_cast<std::int64_t>(header.biHeight)) > Bitmap::kMaxSide ||
        header.biWidth * std::abs(static_cast<std::int64_t>(header.biHeight)) > Bitmap::kMaxPixels) {
        throw Exception("Picture format with an unsupported size");
    }
    return header;
}

void WriteBitmapInfoHeader(const BitmapInfoHeader& header, std::span<std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    // Only the first 40 bytes are overwritten; any data after the header stays as it was.
    const auto bytes = header.ToBytes();
    std::copy(bytes.begin(), bytes.end(), format.begin());
}

void WriteBiSizeImage(std::uint32_t sizeBytes, std::span<std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    // Only the four bytes at offset 20 change.
    PutLe32(format.subspan(kBiSizeImageOffset), sizeBytes);
}

std::uint32_t ReadBiSizeImage(std::span<const std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    return GetLe32(format.data() + kBiSizeImageOffset);
}

void CheckStreamFormat(std::span<const std::uint8_t> format) {
    const BitmapInfoHeader header = ReadBitmapInfoHeader(format);
    // biSize may not claim less than the 40-byte header nor more bytes than the format actually
    // holds.
    if (header.biSize < kBitmapInfoHeaderBytes || header.biSize > format.size()) {
        throw Exception("Picture format of " + std::to_string(format.size()) + " bytes says it holds " +
                        std::to_string(header.biSize));
    }
}

// For example, width 351 gives 1053 bytes, padded to 1056. A height of -263 counts as 263, giving
// 277728 bytes.
std::size_t Bgr24ImageBytes(std::int32_t width, std::int32_t height) {
    return Bitmap::RowBytes(width, 24) *
           static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(height)));
}

}  // namespace camvex
