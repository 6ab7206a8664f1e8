// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a scene archive the way a recorder does: every frame goes to the data file as a 4-byte
// length followed by its JPEG bytes, then one 24-byte record pointing just past the length goes
// to the index (bytes before record, so a reader never sees a record without its frame).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "scene/SceneIndexRecord.h"

namespace camvex {

class SceneArchiveWriter {
public:
    // Creates both files (replacing existing ones); the name must end in ".sce".
    explicit SceneArchiveWriter(const std::filesystem::path& dataFileName);

    // Appends one frame. intervalDays is the time since the previous frame's capture (a recorder
    // writes 0 for the first frame).
    void AppendFrame(std::span<const std::uint8_t> jpegBytes, double captureTime, double intervalDays);
    // Flushes both files; a failed write fails with EWriteError. The destructor closes quietly.
    void Close();

    [[nodiscard]] std::int32_t FrameCount() const { return frameCount_; }

private:
    std::filesystem::path dataFileName_;
    std::filesystem::path indexFileName_;
    std::ofstream data_;
    std::ofstream index_;
    std::int64_t dataSizeBytes_ = 0;
    std::int32_t frameCount_ = 0;
};

}  // namespace camvex
