// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device-independent raster image: 24 bits per pixel in blue-green-red byte order, or 8 bits per
// pixel with a palette. Rows are padded to a multiple of 4 bytes and stored top row first, so row
// y+1 always starts exactly Stride() bytes after row y (decoders may write several rows at once).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace camvex {

enum class PixelFormat { Bgr24, Indexed8 };

// One palette entry in the order a bitmap file stores it (blue, green, red, reserved).
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The 40-byte bitmap info header of the bitmap file and AVI formats, host order, no padding.
struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;  // 0 = BI_RGB, otherwise a FourCC
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    // The header as the 40 little-endian bytes a file holds.
    [[nodiscard]] std::array<std::uint8_t, 40> ToBytes() const;
};

class Bitmap {
public:
    // Sides larger than this are refused: no input may make the program allocate gigabytes.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = 100'000'000;
    // Whether a picture of this size may be allocated (an empty one may).
    static constexpr bool WithinLimits(std::int64_t width, std::int64_t height) {
        return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide &&
               width * height <= kMaxPixels;
    }

    Bitmap() = default;
    Bitmap(int width, int height, PixelFormat format);

    // Resizing or changing the format keeps no pixels (the rows are zeroed); the palette survives.
    void SetSize(int width, int height);
    void SetPixelFormat(PixelFormat format);
    // Frees the pixels: the bitmap becomes 0 x 0.
    void Clear();

    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    [[nodiscard]] bool Empty() const { return width_ == 0 || height_ == 0; }
    [[nodiscard]] PixelFormat Format() const { return format_; }
    [[nodiscard]] int BitsPerPixel() const { return format_ == PixelFormat::Bgr24 ? 24 : 8; }
    [[nodiscard]] std::size_t Stride() const { return stride_; }
    [[nodiscard]] std::size_t SizeBytes() const { return pixels_.size(); }

    [[nodiscard]] std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    [[nodiscard]] const std::uint8_t* Row(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * stride_;
    }
    [[nodiscard]] std::uint8_t* Data() { return pixels_.data(); }
    [[nodiscard]] const std::uint8_t* Data() const { return pixels_.data(); }

    [[nodiscard]] std::vector<PaletteEntry>& Palette() { return palette_; }
    [[nodiscard]] const std::vector<PaletteEntry>& Palette() const { return palette_; }

    // The header a compressor or bitmap file describes these pixels with (positive height: the
    // file convention of bottom-up rows; writers flip the row order themselves).
    [[nodiscard]] BitmapInfoHeader InfoHeader() const;

    // Copies another bitmap of any format into this one as 24-bit pixels (8-bit pixels through
    // their palette), resizing this bitmap to match. Buffers are reused when the size is unchanged.
    void AssignAs24Bit(const Bitmap& source);

    // Bytes per row for a width and depth, padded to 4; fails for sizes beyond the limits above.
    [[nodiscard]] static std::size_t RowBytes(int width, int bitsPerPixel);

private:
    void Allocate();

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Bgr24;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<PaletteEntry> palette_;
};

}  // namespace camvex
