// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two call sequences TJPEGImage runs through the run-time JPEG library (ijl/IjlBinding.h)
// before libjpeg. Neither lets an error out: a failure of any kind means "not completed", and
// libjpeg takes over for that image.

#include <cstdint>
#include <vector>

#include "bitmap/Bitmap.h"
#include "ijl/IjlBinding.h"
#include "jpeg/TJPEGImage.h"

namespace camvex::jpeg {

struct IjlDecodeOutcome {
    bool completed = false;       // the library filled the bitmap
    bool noErrorEscaped = false;  // the attempt ran to its end (also when not completed)
};

// Decodes the holder's bytes into bitmap. The library's answer (size, channels) must match what
// the JPEG header in the holder says and stay within the Bitmap limits before anything is
// allocated. A 1-channel picture becomes 8-bit with a 256-level gray palette.
[[nodiscard]] IjlDecodeOutcome TryIjlDecode(const IjlEntryPoints& ijl, const TJPEGData& jpeg,
                                            Bitmap& bitmap) noexcept;

// Encodes 24-bit rows at the quality; true with the JPEG bytes in `jpeg` when the library
// completed and its length fits the buffer it was given.
[[nodiscard]] bool TryIjlEncode(const IjlEntryPoints& ijl, const Bitmap& bgr24, int quality,
                                std::vector<std::uint8_t>& jpeg) noexcept;

}  // namespace camvex::jpeg
