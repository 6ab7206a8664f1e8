// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The right to write one AVI name. Runs that share a destination (on this machine or on another
// sharing the folder) each take it before they create anything for that AVI, so exactly one of
// them writes it: the lock is an exclusive flock on a small file beside the AVI whose name is
// derived from the AVI's name alone. Whoever holds it removes the file before letting it go, and a
// taker checks that the file it locked is still the one under the name, so a file removed meanwhile
// never gives two holders.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/UniqueFd.h"

namespace camvex {

class AviNameLock {
public:
    // Every lock file's name ends so; its start is the AVI's partial-name prefix.
    static constexpr std::string_view kSuffix = "lock";

    // Takes the lock of `finalName` without waiting; nothing while another writer holds it.
    // Fails with an EWriteError carrying the system's reason when the lock file cannot be created.
    [[nodiscard]] static std::optional<AviNameLock> TryTake(const std::filesystem::path& finalName);
    // True when another writer holds the lock of `finalName` now.
    [[nodiscard]] static bool Held(const std::filesystem::path& finalName);
    // The lock file's name of `finalName` (inside its folder).
    [[nodiscard]] static std::filesystem::path FileOf(const std::filesystem::path& finalName);

    AviNameLock(AviNameLock&& other) noexcept = default;
    AviNameLock& operator=(AviNameLock&& other) noexcept;
    AviNameLock(const AviNameLock&) = delete;
    AviNameLock& operator=(const AviNameLock&) = delete;
    // Lets the lock go (see Release).
    ~AviNameLock();

    // Removes the lock file, then lets the lock go; a second call does nothing.
    void Release() noexcept;

private:
    AviNameLock(std::filesystem::path file, UniqueFd descriptor);

    std::filesystem::path file_;
    UniqueFd descriptor_;
};

}  // namespace camvex
