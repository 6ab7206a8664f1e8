// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/LanguageFile.h"

#include "base/SmallFile.h"

namespace camvex {

IniDocument LoadLanguageFile(const std::filesystem::path& fileName) {
    // ReadSmallFile gives no text when reading fails or the file is too large; both become an
    // empty document.
    const auto text = ReadSmallFile(fileName, kMaxLanguageFileBytes);
    return text ? IniDocument::FromText(*text) : IniDocument();
}

std::string SingleLineText(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // Bytes 0x80 and above are kept unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
    }
    return line;
}

}  // namespace camvex
