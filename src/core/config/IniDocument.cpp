// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniDocument.h"

// Debian builds its SimpleIni library with the ICU converter; the declarations must match it.
#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <charconv>

namespace camvex {

// Keeps the SimpleIni type out of the header; the instance is created with UTF-8 handling,
// duplicate keys and multi-line values all switched off.
struct IniDocument::Parsed {
    CSimpleIniA ini{/*a_bIsUtf8=*/false, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
};

namespace {

// Only blanks and tabs count as space; text made of nothing else gives an empty view, e.g. "
// 42\t" becomes "42" and " \t" becomes "".
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Cuts to at most maxChars bytes without splitting a UTF-8 sequence.
std::string CutValue(std::string_view value, std::size_t maxChars) {
    if (value.size() <= maxChars) return std::string(value);
    // Here value.size() > maxChars, so value[end] is a valid byte; while it is a UTF-8
    // continuation byte (10xxxxxx) the cut moves back onto its lead byte, e.g. a two-byte
    // character at 2046..2047 with maxChars 2047 gives a 2046-byte result.
    std::size_t end = maxChars;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0u) == 0x80u) --end;
    return std::string(value.substr(0, end));
}

}  // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    text = Trim(text);
    // The hex branch needs at least one digit after the prefix; a bare "0x" falls through to the
    // decimal parse, which stops at 'x' and so gives nullopt.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        // Eight hex digits fill exactly 32 bits, e.g. "0xFFFFFFFF" parses to 4294967295 and the
        // cast turns that pattern into -1.
        if (digits.size() > 8) return std::nullopt;
        std::uint32_t pattern = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pattern, 16);
        // All digits must be used: "0x1G" leaves 'G' unread and gives nullopt.
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return static_cast<std::int32_t>(pattern);
    }
    // std::from_chars takes no leading '+', so one is removed here; "++1" and "+-1" are then
    // refused.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    }
    std::int32_t value = 0;
    // Base 10 accepts a leading '-'; a number outside the int32 range fails with
    // result_out_of_range, and empty text or trailing characters such as "12abc" also give
    // nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// With SetSpaces(false) the saved lines read "key=value" with no blanks around the '='.
IniDocument::IniDocument() : parsed_(std::make_unique<Parsed>()) { parsed_->ini.SetSpaces(false); }
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

IniDocument IniDocument::FromText(std::string_view text) {
    IniDocument document;
    // Editors on every platform may put a UTF-8 byte order mark in front of the first section.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // substr clamps on text shorter than three bytes, so the comparison is simply false there.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    // Whatever the parser makes of broken text is kept; an allocation failure leaves the document empty.
    if (document.parsed_->ini.LoadData(text.data(), text.size()) < 0) document.parsed_->ini.Reset();
    return document;
}

std::string IniDocument::ToText() const {
    std::string text;
    parsed_->ini.Save(text);
    return text;
}

// Copied into std::string because a string_view need not end in a null character; the nullptr
// default tells a missing key apart from an empty value.
std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
    const std::string sectionName(section);
    const std::string keyName(key);
    const char* value = parsed_->ini.GetValue(sectionName.c_str(), keyName.c_str(), nullptr);
    if (value == nullptr) return std::nullopt;
    // Only the returned copy is cut; the stored text keeps its full length, so ToText writes it
    // uncut.
    return CutValue(value, kMaxIniValueChars);
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    auto value = Value(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int32_t IniDocument::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const auto value = Value(section, key);
    if (!value) return defaultValue;
    // A value that is present but not a number gives the default as well, e.g. "abc" gives
    // defaultValue and "0x10" gives 16.
    return ParseIniInteger(*value).value_or(defaultValue);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // The default goes in as 1 or 0, so a missing or non-numeric value returns defaultValue; any
    // other integer, e.g. "-1", reads as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniDocument::SectionNames() const {
    CSimpleIniA::TNamesDepend sections;
    parsed_->ini.GetAllSections(sections);
    // Sorting by load order puts the names in the order SimpleIni numbered the entries as they
    // were loaded or added.
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    names.reserve(sections.size());
    // pItem points into the parser's own storage, so each name is copied out.
    for (const auto& section : sections) names.emplace_back(section.pItem);
    return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::SectionEntries(std::string_view section) const {
    const std::string sectionName(section);
    CSimpleIniA::TNamesDepend keys;
    // GetAllKeys is false for a missing section, which gives the empty result.
    if (!parsed_->ini.GetAllKeys(sectionName.c_str(), keys)) return {};
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(keys.size());
    for (const auto& key : keys) {
        // The key was just listed, so the "" default is only a formality; the value is cut as in
        // Value.
        const char* value = parsed_->ini.GetValue(sectionName.c_str(), key.pItem, "");
        entries.emplace_back(key.pItem, CutValue(value, kMaxIniValueChars));
    }
    return entries;
}

void IniDocument::EraseSection(std::string_view section) {
    const std::string sectionName(section);
    // A null key deletes the whole section; the result for a missing section is ignored.
    parsed_->ini.Delete(sectionName.c_str(), nullptr);
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string oneLine(value);
    // Each CR and each LF becomes one blank, so "a\r\nb" is stored as "a  b" with two blanks.
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    const std::string sectionName(section);
    const std::string keyName(key);
    // A negative SimpleIni status is raised as std::bad_alloc.
    if (parsed_->ini.SetValue(sectionName.c_str(), keyName.c_str(), oneLine.c_str()) < 0) {
        throw std::bad_alloc();
    }
}

}  // namespace camvex
