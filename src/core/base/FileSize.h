// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace camvex {

// The size of a file in bytes, 0 when it cannot be read: for totals and progress, where a file that
// vanished counts for nothing rather than stopping the count.
inline std::int64_t FileBytes(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace camvex
