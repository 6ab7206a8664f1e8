#include "scene/SceneIndexRecord.h"

#include <bit>

namespace camvex {
namespace {

std::uint64_t GetLe(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void PutLe(std::uint8_t* bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

SceneIndexRecord SceneIndexRecord::FromBytes(const std::uint8_t* bytes) {
    SceneIndexRecord record;
    record.dataOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(bytes, 4)));
    record.dataSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(bytes + 4, 4)));
    record.intervalDays = std::bit_cast<double>(GetLe(bytes + 8, 8));
    record.captureTime = std::bit_cast<double>(GetLe(bytes + 16, 8));
    return record;
}

std::array<std::uint8_t, SceneIndexRecord::kSizeBytes> SceneIndexRecord::ToBytes() const {
    std::array<std::uint8_t, kSizeBytes> bytes{};
    PutLe(bytes.data(), static_cast<std::uint32_t>(dataOffset), 4);
    PutLe(bytes.data() + 4, static_cast<std::uint32_t>(dataSize), 4);
    PutLe(bytes.data() + 8, std::bit_cast<std::uint64_t>(intervalDays), 8);
    PutLe(bytes.data() + 16, std::bit_cast<std::uint64_t>(captureTime), 8);
    return bytes;
}

}  // namespace camvex
