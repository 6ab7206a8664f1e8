// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-file reads with a size bound and whole-file replacement through a temporary file, for the
// small text files of the framework (configuration, debug log). A hostile or broken file can neither
// exhaust memory when read nor leave a half-written file behind when replaced.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace camvex {

// Larger configuration or log files than this are treated as unreadable.
inline constexpr std::uintmax_t kMaxSmallFileBytes = 16u * 1024u * 1024u;

// The file's bytes; nullopt when it is missing, not a regular file, unreadable or larger than maxBytes.
// Never blocks on a FIFO or device node.
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::filesystem::path& file,
                                                       std::uintmax_t maxBytes = kMaxSmallFileBytes);

// The last at most maxBytes of the file (all of it when smaller); nullopt as for ReadSmallFile.
[[nodiscard]] std::optional<std::string> ReadFileTail(const std::filesystem::path& file,
                                                      std::uintmax_t maxBytes = kMaxSmallFileBytes);

// Replaces the file's contents as one step: the bytes go to a temporary file beside it, reach the disk,
// and the temporary file is renamed over the old one. A symbolic link is followed, so the file it points
// to is replaced. An existing file keeps its permissions. On any failure the old file stays as it was,
// the temporary file is removed, and camvex::EWriteError(failureMessage) is raised.
void ReplaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         const std::string& failureMessage);

}  // namespace camvex
