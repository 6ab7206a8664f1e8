// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parsed contents of one INI text file, read and changed key by key. Section and key names compare
// without regard to case. The typed reads follow the rules every stored value obeys: a value read is at
// most kMaxIniValueChars characters; integers are decimal, or hexadecimal after "0x"/"0X"; a value that
// is not a number reads as the default; a Boolean is an integer, any value other than 0 meaning true.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace camvex {

inline constexpr std::size_t kMaxIniValueChars = 2047;

class IniDocument {
public:
    IniDocument();
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // Parses INI text; text that is not INI yields the entries that could be recognised.
    [[nodiscard]] static IniDocument FromText(std::string_view text);
    [[nodiscard]] std::string ToText() const;

    // The stored text, cut to kMaxIniValueChars; nullopt when the section or the key is missing.
    [[nodiscard]] std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue) const;
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Creates the section and the key when needed and replaces an existing value. Line breaks in the
    // value become blanks: one key holds one line, so a value can never inject further keys.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // Section names in the order they stand in the file (new ones after them).
    [[nodiscard]] std::vector<std::string> SectionNames() const;
    // The section's keys with their values (cut as Value), in file order; empty when it is missing.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> SectionEntries(
        std::string_view section) const;
    // Removes the section with all its keys; a missing section is no error.
    void EraseSection(std::string_view section);

private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
};

// Reads a stored integer: optional sign and decimal digits, or "0x"/"0X" and up to eight hexadecimal
// digits (taken as the 32-bit pattern, so 0xFFFFFFFF is -1); anything else, or a decimal number outside
// the 32-bit range, gives nullopt. Blanks around the number are ignored.
[[nodiscard]] std::optional<std::int32_t> ParseIniInteger(std::string_view text);

}  // namespace camvex
