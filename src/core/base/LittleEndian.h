// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Little-endian integers in byte buffers: every binary file the program reads or writes (scene
// archives, RIFF/AVI, bitmaps) stores its numbers this way, whatever the machine's own order.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Errors.h"

namespace camvex {

// The bytes of `value`, lowest first.
template <std::unsigned_integral T>
[[nodiscard]] constexpr std::array<std::uint8_t, sizeof(T)> LeBytes(T value) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// The number stored lowest byte first at `in`; the caller has checked that sizeof(T) bytes are there.
template <std::unsigned_integral T>
[[nodiscard]] constexpr T GetLe(const std::uint8_t* in) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | in[i]);
    return value;
}

[[nodiscard]] constexpr std::uint16_t GetLe16(const std::uint8_t* in) { return GetLe<std::uint16_t>(in); }
[[nodiscard]] constexpr std::uint32_t GetLe32(const std::uint8_t* in) { return GetLe<std::uint32_t>(in); }
[[nodiscard]] constexpr std::uint64_t GetLe64(const std::uint8_t* in) { return GetLe<std::uint64_t>(in); }

// Writes `value` at the start of `out`; a field that does not fit is a programming error caught here
// rather than a write past the buffer.
template <std::unsigned_integral T>
constexpr void PutLe(std::span<std::uint8_t> out, T value) {
    if (out.size() < sizeof(T)) throw Exception("Little-endian field beyond the end of its buffer");
    const auto bytes = LeBytes(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = bytes[i];
}

constexpr void PutLe16(std::span<std::uint8_t> out, std::uint16_t value) { PutLe(out, value); }
constexpr void PutLe32(std::span<std::uint8_t> out, std::uint32_t value) { PutLe(out, value); }
constexpr void PutLe64(std::span<std::uint8_t> out, std::uint64_t value) { PutLe(out, value); }

template <std::unsigned_integral T>
void AppendLe(std::vector<std::uint8_t>& out, T value) {
    const auto bytes = LeBytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) { AppendLe(out, value); }
inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) { AppendLe(out, value); }
inline void AppendLe64(std::vector<std::uint8_t>& out, std::uint64_t value) { AppendLe(out, value); }

// Fills a fixed-size record field after field, lowest byte first.
class LeWriter {
public:
    explicit constexpr LeWriter(std::span<std::uint8_t> out) : out_(out) {}
    constexpr LeWriter& U16(std::uint16_t value) { return Put(value); }
    constexpr LeWriter& U32(std::uint32_t value) { return Put(value); }
    constexpr LeWriter& U64(std::uint64_t value) { return Put(value); }
    [[nodiscard]] constexpr std::size_t Position() const { return position_; }

private:
    template <std::unsigned_integral T>
    constexpr LeWriter& Put(T value) {
        PutLe(out_.subspan(std::min(position_, out_.size())), value);
        position_ += sizeof(T);
        return *this;
    }
    std::span<std::uint8_t> out_;
    std::size_t position_ = 0;
};

// Reads a record field after field; reading past the end throws instead of touching other memory.
class LeReader {
public:
    explicit constexpr LeReader(std::span<const std::uint8_t> in) : in_(in) {}
    constexpr std::uint16_t U16() { return Get<std::uint16_t>(); }
    constexpr std::uint32_t U32() { return Get<std::uint32_t>(); }
    constexpr std::uint64_t U64() { return Get<std::uint64_t>(); }
    [[nodiscard]] constexpr std::size_t Position() const { return position_; }

private:
    template <std::unsigned_integral T>
    constexpr T Get() {
        if (in_.size() - std::min(position_, in_.size()) < sizeof(T))
            throw Exception("Little-endian field beyond the end of its buffer");
        const T value = GetLe<T>(in_.data() + position_);
        position_ += sizeof(T);
        return value;
    }
    std::span<const std::uint8_t> in_;
    std::size_t position_ = 0;
};

}  // namespace camvex
