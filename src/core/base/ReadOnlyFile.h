// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file opened for reading only, with no share denial (a recorder may be writing it meanwhile),
// closed when the object goes.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/UniqueFd.h"

namespace camvex {

class ReadOnlyFile {
public:
    // Fails with EFOpenError naming the file when it is missing, not a regular file or not readable.
    // A FIFO or device of that name is refused without waiting for a writer.
    explicit ReadOnlyFile(const std::filesystem::path& fileName);

    // The file's status right now (identity, size, times).
    [[nodiscard]] struct stat Status() const;
    // The size right now (the file may grow between calls).
    [[nodiscard]] std::int64_t SizeBytes() const;
    // Reads up to count bytes at offset; returns how many arrived (fewer at the end of the file).
    [[nodiscard]] std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
    // Reads exactly count bytes at offset or fails with EReadError ("Stream-Read-Fehler").
    void ReadExactAt(std::int64_t offset, void* buffer, std::size_t count) const;

private:
    UniqueFd file_;
};

}  // namespace camvex
