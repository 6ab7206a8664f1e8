// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/SceneIndexRecord.h"

#include <bit>

#include "base/LittleEndian.h"

namespace camvex {
// The caller must supply at least kSizeBytes bytes, laid out as offset 0 DataOffset, 4 DataSize, 8
// Interval and 16 CaptureTime. The doubles are carried as their raw bit patterns.
SceneIndexRecord SceneIndexRecord::FromBytes(const std::uint8_t* bytes) {
    SceneIndexRecord record;
    record.DataOffset = static_cast<std::int32_t>(GetLe32(bytes));
    record.DataSize = static_cast<std::int32_t>(GetLe32(bytes + 4));
    record.Interval = std::bit_cast<double>(GetLe64(bytes + 8));
    record.CaptureTime = std::bit_cast<double>(GetLe64(bytes + 16));
    return record;
}

std::array<std::uint8_t, SceneIndexRecord::kSizeBytes> SceneIndexRecord::ToBytes() const {
    std::array<std::uint8_t, kSizeBytes> bytes{};
    // The fields are written at the same offsets FromBytes reads, so bytes survive a round trip
    // unchanged.
    LeWriter(bytes)
        .U32(static_cast<std::uint32_t>(DataOffset))
        .U32(static_cast<std::uint32_t>(DataSize))
        .U64(std::bit_cast<std::uint64_t>(Interval))
        .U64(std::bit_cast<std::uint64_t>(CaptureTime));
    return bytes;
}

}  // namespace camvex
