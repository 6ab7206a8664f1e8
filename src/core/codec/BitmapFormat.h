// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing the bitmap info header at the start of a picture format (the compression
// manager's input and output formats), and the row arithmetic of bottom-up DIB pixels.

#include <cstdint>
#include <span>

#include "bitmap/Bitmap.h"

namespace camvex {

inline constexpr std::size_t kBitmapInfoHeaderBytes = 40;

// Fails (camvex::Exception) when the bytes are shorter than a header or the header is not sane:
// non-positive sides, sides beyond Bitmap's limits.
[[nodiscard]] BitmapInfoHeader ReadBitmapInfoHeader(std::span<const std::uint8_t> format);
void WriteBitmapInfoHeader(const BitmapInfoHeader& header, std::span<std::uint8_t> format);
// Only the image-size field (biSizeImage), which changes with every compressed frame.
void WriteBiSizeImage(std::uint32_t sizeBytes, std::span<std::uint8_t> format);
[[nodiscard]] std::uint32_t ReadBiSizeImage(std::span<const std::uint8_t> format);
// A stream format an AVI can carry: a sane header (as ReadBitmapInfoHeader) whose biSize counts the
// header and no more bytes than the format holds. Fails (camvex::Exception) naming the fault.
void CheckStreamFormat(std::span<const std::uint8_t> format);

// Bytes of one 24-bit frame: rows padded to a multiple of 4 bytes, times the height.
[[nodiscard]] std::size_t Bgr24ImageBytes(std::int32_t width, std::int32_t height);

}  // namespace camvex
