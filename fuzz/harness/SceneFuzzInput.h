// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scene fuzzer's input layout: a 4-byte little-endian length N, then N bytes of index file,
// then the rest as data file. The seed maker writes the same layout.

#include <cstddef>
#include <cstdint>
#include <span>

namespace camvex::fuzz {

struct SceneFuzzInput {
    std::span<const std::uint8_t> index;
    std::span<const std::uint8_t> data;
};

inline SceneFuzzInput SplitSceneFuzzInput(std::span<const std::uint8_t> input) {
    if (input.size() < 4) return {{}, input};
    const std::size_t indexSize =
        static_cast<std::size_t>(input[0]) | (static_cast<std::size_t>(input[1]) << 8) |
        (static_cast<std::size_t>(input[2]) << 16) | (static_cast<std::size_t>(input[3]) << 24);
    const auto rest = input.subspan(4);
    const std::size_t clamped = indexSize < rest.size() ? indexSize : rest.size();
    return {rest.first(clamped), rest.subspan(clamped)};
}

}  // namespace camvex::fuzz
