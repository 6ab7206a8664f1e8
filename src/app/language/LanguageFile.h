// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a language file, which comes from a translator and is untrusted: it is read in one bounded
// load, never blocks (a FIFO or device reads as empty), and a file larger than kMaxLanguageFileBytes
// reads as empty, so every text keeps its current value. Texts taken from it are made single-line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/IniDocument.h"

namespace camvex {

// A complete translation of a large window is a few ten kilobytes.
inline constexpr std::uintmax_t kMaxLanguageFileBytes = 1024u * 1024u;
// More lines than this in one list section leave the list as it is (a radio group of a million buttons
// would hang the window).
inline constexpr std::size_t kMaxLanguageListLines = 1000;

[[nodiscard]] IniDocument LoadLanguageFile(const std::filesystem::path& fileName);

// Control characters (line breaks among them) become blanks, so a translated text is one line and a
// list text can gain no lines.
[[nodiscard]] std::string SingleLineText(std::string_view text);

}  // namespace camvex
