// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An INI file read and written key by key. Nothing is cached and the file is never held open: every read
// loads the file afresh, so edits by another program are seen by the next read, and every write reaches
// the file at once, replacing it as a whole through a temporary file so that a crash or a full disk never
// leaves a truncated file. A missing, unreadable or oversized file reads as empty (every read gives its
// default). A write that cannot be done raises camvex::EWriteError "nach <file> kann nicht geschrieben
// werden" and leaves the file as it was; this includes an existing file that cannot be read, which a
// write would otherwise replace with a single key.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/IniDocument.h"

namespace camvex {

class IniFile {
public:
    explicit IniFile(std::filesystem::path fileName);

    [[nodiscard]] const std::filesystem::path& FileName() const { return fileName_; }

    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue) const;
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The file as it is now, for reading many values from one load.
    [[nodiscard]] IniDocument Load() const;
    // Many changes in one replacement of the file: loads it, lets `change` edit the document and writes
    // the result; refusals as for WriteString.
    void Update(const std::function<void(IniDocument&)>& change);

private:
    std::filesystem::path fileName_;
};

}  // namespace camvex
