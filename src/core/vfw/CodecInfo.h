#pragma once
// The codec information record the compression manager hands out for every installed codec: its
// type and handler codes, capability flags, versions and names.

#include <cstdint>
#include <string>
#include <string_view>

namespace camvex {

// A four-character code as a file stores it: first character in the lowest byte.
[[nodiscard]] constexpr std::uint32_t MakeFourCC(std::string_view code) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(i < code.size() ? code[i] : ' ');
        value |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return value;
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
