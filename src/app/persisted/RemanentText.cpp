// SPDX-License-Identifier: GPL-3.0-or-later
#include "persisted/RemanentText.h"

namespace camvex {
namespace {

// Both letter cases are accepted, so decoding also takes lower-case text although encoding writes
// upper case; -1 marks any other character.
int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

}  // namespace

std::string EncodeRemanentText(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The key is the 1-based position modulo 256. For 'a' (0x61) at position 1: 0x61 ^ 1 =
        // 0x60, written "60". Position 256 wraps round to key 0.
        const auto byte = static_cast<unsigned>(static_cast<unsigned char>(text[i]) ^ ((i + 1) % 256));
        encoded += kHexDigits[byte >> 4];
        encoded += kHexDigits[byte & 0xFu];
    }
    return encoded;
}

std::string DecodeRemanentText(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size() / 2);
    // The test k + 1 < size stops before an unpaired last character. The pair at k is byte k/2, so
    // its key k/2 + 1 matches the encoder's 1-based position.
    for (std::size_t k = 0; k + 1 < text.size(); k += 2) {
        const int high = HexDigitValue(text[k]);
        const int low = HexDigitValue(text[k + 1]);
        if (high < 0 || low < 0) {
            throw EConvertError("'" + std::string(text.substr(k, 2)) + "' is not a valid hexadecimal byte");
        }
        // For example, "60" at k = 0 gives 0x60 ^ 1 = 0x61, that is 'a'.
        const auto byte = static_cast<unsigned>(high * 16 + low) ^ ((k / 2 + 1) % 256);
        decoded += static_cast<char>(byte);
    }
    return decoded;
}

}  // namespace camvex
