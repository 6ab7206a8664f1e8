// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two call sequences TJPEGImage runs through the run-time JPEG library (runtimejpeg/IjlBinding.h)
// before libjpeg. Neither lets an error out: a failure of any kind means "not completed", and
// libjpeg takes over for that image.

#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/Bitmap.h"
#include "runtimejpeg/IjlBinding.h"

namespace camvex::jpeg {

// A JPEG's bytes and what libjpeg read from its header, which the library's answer must match.
struct IjlJpegInput {
    std::span<const std::uint8_t> bytes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;
};

struct IjlDecodeOutcome {
    bool completed = false;       // the library filled the bitmap
    bool noErrorEscaped = false;  // the attempt ran to its end (also when not completed)
};

// Decodes the JPEG into bitmap. The library's answer (size, channels) must match what
// the JPEG header says and stay within the Bitmap limits before anything is
// allocated. A 1-channel picture becomes 8-bit with a 256-level gray palette.
[[nodiscard]] IjlDecodeOutcome TryIjlDecode(const IjlEntryPoints& ijl, const IjlJpegInput& jpeg,
                                            Bitmap& bitmap) noexcept;

// Encodes 24-bit rows at the quality; true with the JPEG bytes in `jpeg` when the library
// completed and its length fits the buffer it was given.
[[nodiscard]] bool TryIjlEncode(const IjlEntryPoints& ijl, const Bitmap& bgr24, int quality,
                                std::vector<std::uint8_t>& jpeg) noexcept;

}  // namespace camvex::jpeg
