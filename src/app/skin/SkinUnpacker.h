// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Unpacks a zipped skin (the default skin "Skins/WinAqua.zip") into the current skin folder.
// An archive cannot write outside that folder: entries with an absolute path or a ".." level are
// refused, and no entry or archive may unpack beyond the size limits below.

#include <cstddef>
#include <cstdint>
#include <string>

namespace camvex {

// A skin is pictures and an INI file of some kilobytes: far more than that is an archive built to
// fill the disk.
struct SkinUnpackLimits {
    std::uint64_t maxEntryBytes = 16u * 1024u * 1024u;
    std::uint64_t maxTotalBytes = 64u * 1024u * 1024u;
    std::uint64_t maxEntries = 2000;
};

struct SkinUnpackResult {
    std::size_t filesWritten = 0;
    std::size_t entriesRefused = 0;  // unsafe names and entries over maxEntryBytes
};

// Extracts every safe entry of the archive below destinationDir, creating folders as needed. A missing
// archive extracts nothing and is no error. A root-level "skin.ini" is written last, so that it exists
// only when everything before it was written. Raises camvex::Exception when the archive cannot be read,
// holds more entries or bytes than the limits allow, or a file cannot be written; the files written
// until then are removed again, so a failed unpack leaves nothing behind.
SkinUnpackResult UnpackSkinArchive(const std::string& archiveFileName, const std::string& destinationDir,
                                   const SkinUnpackLimits& limits = {});

// Whether an entry name stays below the folder it is unpacked into: not empty, not absolute (no leading
// "/" or "\", no drive letter) and without a ".." level; "\" counts as a separator.
[[nodiscard]] bool IsSafeArchiveEntryName(const std::string& entryName);

}  // namespace camvex
