// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the frames of an AVI's first video stream back, one at a time, so a check can look at each
// without holding the video in memory. The file is read as AVI whatever it holds (no guessing of
// the container from its content), and the media libraries' messages never reach the terminal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace camvex {
class Bitmap;
}

namespace camvex::evidence {

struct AviFrameVisitor {
    // Each frame's compressed bytes, in file order.
    std::function<void(std::int64_t index, std::span<const std::uint8_t> bytes)> packet;
    // When set, every frame is decoded as well and given as a 24-bit picture, in the same order.
    std::function<void(std::int64_t index, const Bitmap& picture)> picture;
};

// Returns the number of frames. Throws camvex::Exception when the file is no AVI the media
// libraries can read or holds no video stream.
std::int64_t ForEachAviFrame(const std::filesystem::path& avi, const AviFrameVisitor& visitor);

// Keeps the media libraries' log lines off the user's terminal (for the whole process).
void QuietMediaLibraries();

}  // namespace camvex::evidence
