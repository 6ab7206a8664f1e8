// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the compressed frames of an AVI's first video stream back, one at a time (libavformat
// parses the file), so a check can look at each without holding the video in memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace camvex::evidence {

// Calls `frame` with each frame's bytes in file order; returns the number of frames. Throws
// camvex::Exception when the file cannot be opened or holds no video stream.
std::int64_t ForEachAviFrame(
    const std::filesystem::path& avi,
    const std::function<void(std::int64_t index, std::span<const std::uint8_t> bytes)>& frame);

}  // namespace camvex::evidence
