// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonText.h"

namespace scenetool {
namespace {

// Lowercase digits are used for every byte escape written by JsonString.
constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    // Reads are unchecked, so the bound test below must come before any read past the first byte.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    // Narrowing the second byte rejects overlong and out-of-range forms. After E0 it must be at
    // least A0, after ED at most 9F (which excludes surrogates), after F0 at least 90, and after
    // F4 at most 8F. For example, ED A0 80 (U+D800) gives 0.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // C0, C1 and F5 to FF were already rejected above, since they start no well-formed sequence.
    if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return length;
}

// The result is -1 for a non-hex character, which lets callers test both "is hex" and "is at least
// 8" with one comparison.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Within the parser an escaped byte travels as NUL and its two hex digits: NUL stands in no file
// name and in no message of ours.
void RestoreBytes(nlohmann::json& value) {
    // An escaped byte is rebuilt from the two hex digits, so NUL, 'f', 'f' becomes byte 0xFF.
    // Arrays and objects are walked recursively.
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        std::string restored;
        for (std::size_t at = 0; at < text.size(); ++at) {
            // A NUL without two hex digits after it is copied as it is.
            if (text[at] == '\0' && at + 2 < text.size() && HexValue(text[at + 1]) >= 0 &&
                HexValue(text[at + 2]) >= 0) {
                restored += static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
                at += 2;
            } else {
                restored += text[at];
            }
        }
        text = std::move(restored);
    } else if (value.is_structured()) {
        for (auto& element : value) RestoreBytes(element);
    }
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            out += "\\udc";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            ++at;
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            switch (byte) {
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
            }
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out + "\"";
}

nlohmann::json ParseJsonText(const std::string& text) {
    std::string prepared;
    prepared.reserve(text.size());
    bool inString = false;
    // Escapes are only rewritten inside strings, tracked by quote state, so text outside strings
    // passes through unchanged.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (!inString) {
            if (c == '"') inString = true;
            prepared += c;
        } else if (c == '"') {
            inString = false;
            prepared += c;
        } else if (c == '\\' && at + 1 < text.size()) {
            const bool escapedByte = text[at + 1] == 'u' && at + 5 < text.size() &&
                                     (text[at + 2] == 'd' || text[at + 2] == 'D') &&
                                     (text[at + 3] == 'c' || text[at + 3] == 'C') &&
                                     HexValue(text[at + 4]) >= 8 && HexValue(text[at + 5]) >= 0;
            if (escapedByte) {
                prepared += "\\u0000";
                prepared += text[at + 4];
                prepared += text[at + 5];
                at += 5;
            } else {
                prepared += c;
                // Any other escape is copied with its next character, so an escaped quote does not
                // end the string.
                prepared += text[++at];
            }
        } else {
            prepared += c;
        }
    }
    // Exceptions are off, so malformed text yields a discarded value instead of throwing.
    // RestoreBytes leaves that value untouched, since it is neither a string nor structured.
    nlohmann::json value = nlohmann::json::parse(prepared, nullptr, false);
    RestoreBytes(value);
    return value;
}

}  // namespace scenetool
