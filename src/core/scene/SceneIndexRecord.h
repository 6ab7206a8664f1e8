// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One record of a scene index file: 24 bytes, little-endian, packed, one per frame in frame order.

#include <array>
#include <cstdint>

namespace camvex {

struct SceneIndexRecord {
    static constexpr std::int64_t kSizeBytes = 24;

    std::int32_t DataOffset = 0;  // where the frame's JPEG stream starts in the data file
    std::int32_t DataSize = 0;    // its length in bytes
    double Interval = 0;          // days since the previous frame's capture (unused in record 0)
    double CaptureTime = 0;       // DateTime of the capture

    [[nodiscard]] static SceneIndexRecord FromBytes(const std::uint8_t* bytes);
    [[nodiscard]] std::array<std::uint8_t, kSizeBytes> ToBytes() const;
    friend bool operator==(const SceneIndexRecord&, const SceneIndexRecord&) = default;
};

}  // namespace camvex
