// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codec information record the compression manager hands out for every installed codec: its
// type and handler codes, capability flags, versions and names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/LittleEndian.h"

namespace camvex {

// A four-character code as a file stores it: first character in the lowest byte.
[[nodiscard]] constexpr std::uint32_t MakeFourCC(std::string_view code) {
    std::array<std::uint8_t, 4> bytes{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < bytes.size() && i < code.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(code[i]);
    return GetLe32(bytes.data());
}

// The four characters of a code; a zero code (uncompressed bitmaps) reads as four zero bytes.
[[nodiscard]] std::string FourCCToString(std::uint32_t code);

inline constexpr std::uint32_t kIcTypeVideo = MakeFourCC("VIDC");

// Capability flags of a video codec.
inline constexpr std::uint32_t kVidcfQuality = 0x0001;   // honours the quality value
inline constexpr std::uint32_t kVidcfTemporal = 0x0004;  // makes frames that depend on earlier ones

struct CodecInfo {
    static constexpr std::size_t kMaxNameChars = 16;
    static constexpr std::size_t kMaxDescriptionChars = 128;
    static constexpr std::size_t kMaxDriverChars = 128;

    std::uint32_t fccType = kIcTypeVideo;
    std::uint32_t fccHandler = 0;
    std::uint32_t flags = 0;
    std::uint32_t version = 0;
    std::uint32_t versionIcm = 0;
    std::string name;         // short name, at most kMaxNameChars
    std::string description;  // at most kMaxDescriptionChars
    std::string driver;       // which encoder implements the codec, at most kMaxDriverChars
};

}  // namespace camvex
