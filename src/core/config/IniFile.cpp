// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniFile.h"

#include <optional>
#include <system_error>

#include "base/Errors.h"
#include "base/SmallFile.h"

namespace camvex {
namespace {

// The same message serves both refusals in Update: an unreadable existing file and a failed
// replacement.
std::string RefusedWriteMessage(const std::filesystem::path& fileName) {
    return FormatMessage("nach %s kann nicht geschrieben werden", fileName.string());
}

}  // namespace

IniFile::IniFile(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

// A missing, unreadable or oversized file gives no text and so an empty document; each Read call
// below loads the file once more.
IniDocument IniFile::Load() const {
    const auto text = ReadSmallFile(fileName_);
    return text ? IniDocument::FromText(*text) : IniDocument();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return Load().ReadString(section, key, defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    return Load().ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return Load().ReadBool(section, key, defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Update([&](IniDocument& document) { document.SetValue(section, key, value); });
}

void IniFile::Update(const std::function<void(IniDocument&)>& change) {
    IniDocument document;
    std::error_code error;
    // The error_code overload of status does not throw; when the state cannot be found, exists is
    // false and the edit starts from an empty document.
    if (std::filesystem::exists(std::filesystem::status(fileName_, error))) {
        const auto text = ReadSmallFile(fileName_);
        // Throwing before `change` runs keeps an existing file that could not be read from being
        // replaced by a document holding only the new keys.
        if (!text) throw EWriteError(RefusedWriteMessage(fileName_));
        document = IniDocument::FromText(*text);
    }
    // If `change` throws, nothing has been written and the file stays as it was.
    change(document);
    ReplaceFileContents(fileName_, document.ToText(), RefusedWriteMessage(fileName_));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    // Decimal text, which ParseIniInteger reads back unchanged, e.g. -1 is written as "-1".
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace camvex
