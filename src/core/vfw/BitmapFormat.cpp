/*
 * Parses a bitmap info header from a picture-format byte span, field by field in little-endian
 * order, and writes it back either whole or by patching only its image-size field. Every entry
 * point first checks that the span holds at least kBitmapInfoHeaderBytes and throws Exception
 * otherwise.
 */
#include "vfw/BitmapFormat.h"

#include <cstdlib>

#include "general/Errors.h"

namespace camvex {
namespace {

// The fields before it take 4+4+4+2+2+4 = 20 bytes: biSize, biWidth, biHeight, biPlanes,
// biBitCount and biCompression.
constexpr std::size_t kBiSizeImageOffset = 20;

// Least significant byte first, so bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t GetLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

std::uint16_t GetLe16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | in[1] << 8); }

}  // namespace

BitmapInfoHeader ReadBitmapInfoHeader(std::span<const std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    const std::uint8_t* in = format.data();
    BitmapInfoHeader header;
    header.biSize = GetLe32(in);
    header.biWidth = static_cast<std::int32_t>(GetLe32(in + 4));
    header.biHeight = static_cast<std::int32_t>(GetLe32(in + 8));
    header.biPlanes = GetLe16(in + 12);
    header.biBitCount = GetLe16(in + 14);
    header.biCompression = GetLe32(in + 16);
    header.biSizeImage = GetLe32(in + 20);
    header.biXPelsPerMeter = static_cast<std::int32_t>(GetLe32(in + 24));
    header.biYPelsPerMeter = static_cast<std::int32_t>(GetLe32(in + 28));
    header.biClrUsed = GetLe32(in + 32);
    header.biClrImportant = GetLe32(in + 36);
    // Height may be negative (rows stored top-down) but not zero. It is widened to 64 bits so that
    // abs of INT32_MIN and the width-times-height product cannot overflow.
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
    const auto bytes = header.ToBytes();
    std::copy(bytes.begin(), bytes.end(), format.begin());
}

// Only these four bytes change; the rest of the header is left as it is.
void WriteBiSizeImage(std::uint32_t sizeBytes, std::span<std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    for (std::size_t i = 0; i < 4; ++i)
        format[kBiSizeImageOffset + i] = static_cast<std::uint8_t>(sizeBytes >> (8 * i));
}

std::uint32_t ReadBiSizeImage(std::span<const std::uint8_t> format) {
    if (format.size() < kBitmapInfoHeaderBytes)
        throw Exception("Picture format shorter than a bitmap info header");
    return GetLe32(format.data() + kBiSizeImageOffset);
}

// A negative height only flips row order, so the absolute value is the row count.
std::size_t Bgr24ImageBytes(std::int32_t width, std::int32_t height) {
    return Bitmap::RowBytes(width, 24) *
           static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(height)));
}

}  // namespace camvex
