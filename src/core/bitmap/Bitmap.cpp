// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace camvex {
namespace {

// Bitmap::WithinLimits decides which sizes are refused.
void CheckSize(int width, int height) {
    if (!Bitmap::WithinLimits(width, height)) {
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " exceeds the supported limit");
    }
}

}  // namespace

std::array<std::uint8_t, 40> BitmapInfoHeader::ToBytes() const {
    std::array<std::uint8_t, 40> bytes{};
    // The fields go out in header order; signed width, height and resolutions are stored as their
    // two's complement bits, so a negative height keeps its value.
    LeWriter(bytes)
        .U32(biSize)
        .U32(static_cast<std::uint32_t>(biWidth))
        .U32(static_cast<std::uint32_t>(biHeight))
        .U16(biPlanes)
        .U16(biBitCount)
        .U32(biCompression)
        .U32(biSizeImage)
        .U32(static_cast<std::uint32_t>(biXPelsPerMeter))
        .U32(static_cast<std::uint32_t>(biYPelsPerMeter))
        .U32(biClrUsed)
        .U32(biClrImportant);
    return bytes;
}

Bitmap::Bitmap(int width, int height, PixelFormat format) : format_(format) { SetSize(width, height); }

std::size_t Bitmap::RowBytes(int width, int bitsPerPixel) {
    // Only the width is checked here, paired with height 1.
    CheckSize(width, 1);
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes, 9 of pixels and 3 of padding.
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32) * 4;
}

void Bitmap::SetSize(int width, int height) {
    // The check comes before any field changes, so a refused size leaves the bitmap as it was.
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    Allocate();
}

void Bitmap::SetPixelFormat(PixelFormat format) {
    // The same format keeps the pixels; any change reallocates and zeroes them.
    if (format == format_) return;
    format_ = format;
    Allocate();
}

void Bitmap::Clear() {
    width_ = 0;
    height_ = 0;
    stride_ = 0;
    pixels_.clear();
    // shrink_to_fit lets the vector release its memory, not just its size.
    pixels_.shrink_to_fit();
}

void Bitmap::Allocate() {
    stride_ = RowBytes(width_, BitsPerPixel());
    // Every byte, padding included, starts at 0.
    pixels_.assign(stride_ * static_cast<std::size_t>(height_), 0);
}

BitmapInfoHeader Bitmap::InfoHeader() const {
    BitmapInfoHeader header;
    header.biWidth = width_;
    header.biHeight = height_;
    header.biBitCount = static_cast<std::uint16_t>(BitsPerPixel());
    // The image size counts the row padding as well.
    header.biSizeImage = static_cast<std::uint32_t>(pixels_.size());
    // The colour count is set only for 8-bit images; other formats keep the header's default.
    if (format_ == PixelFormat::Indexed8) header.biClrUsed = static_cast<std::uint32_t>(palette_.size());
    return header;
}

void Bitmap::AssignAs24Bit(const Bitmap& source) {
    // The buffer is rebuilt only when the format or size differs; otherwise the existing pixels
    // are overwritten in place.
    if (format_ != PixelFormat::Bgr24 || width_ != source.width_ || height_ != source.height_) {
        format_ = PixelFormat::Bgr24;
        CheckSize(source.width_, source.height_);
        width_ = source.width_;
        height_ = source.height_;
        stride_ = RowBytes(width_, 24);
        pixels_.resize(stride_ * static_cast<std::size_t>(height_));
    }
    if (pixels_.empty()) return;  // an empty source: nothing to copy (and no pointer to copy from)
    if (source.format_ == PixelFormat::Bgr24) {
        // Equal width and 24 bits on both sides give equal strides, so one copy covers every row
        // with its padding.
        std::memcpy(pixels_.data(), source.pixels_.data(), pixels_.size());
        return;
    }
    // 8-bit source: look every index up in the palette; an index beyond the palette reads black.
    std::array<PaletteEntry, 256> lookup{};
    // Entries beyond 256 are ignored; any source that is not Bgr24 is read as one index byte per
    // pixel.
    std::copy_n(source.palette_.begin(), std::min<std::size_t>(source.palette_.size(), 256), lookup.begin());
    for (int y = 0; y < height_; ++y) {
        // Each side steps through its own rows by its own stride.
        const std::uint8_t* in = source.Row(y);
        std::uint8_t* out = Row(y);
        for (int x = 0; x < width_; ++x) {
            const PaletteEntry& entry = lookup[in[x]];
            *out++ = entry.blue;
            *out++ = entry.green;
            *out++ = entry.red;
        }
    }
}

}  // namespace camvex
