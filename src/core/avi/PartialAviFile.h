// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file an AVI is written into before it is complete. It lies beside the final name under a
// name of its own, unique to its writer, created exclusively (never through a link someone planted)
// and short enough for any final name. Its writer holds an exclusive flock on it until the file is
// renamed into place or removed, and before creating it takes the AVI's name lock (AviNameLock),
// which it holds as long: of all runs writing into the same destination, on this machine or on
// another sharing it, exactly one writes each AVI and the others see that it is being written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "avi/AviNameLock.h"

namespace camvex {

class PartialAviFile {
public:
    // Every partial name ends so; the name's start is derived from the final name.
    static constexpr std::string_view kSuffix = ".partial";
    // A partial file nobody holds is left to its writer for this long (it may be about to lock
    // it); after that it is the remains of a dead run and may be removed.
    static constexpr std::int64_t kStaleAfterSeconds = 60;

    // Creates and locks a new partial file for `finalName`; nothing when another live writer holds
    // one for that name. Partial files of that name left by dead runs are removed on the way.
    // Fails with an EWriteError carrying the system's reason when the file cannot be created.
    [[nodiscard]] static std::optional<PartialAviFile> Create(const std::filesystem::path& finalName);
    // True when another live writer holds a partial file for `finalName`.
    [[nodiscard]] static bool BeingWritten(const std::filesystem::path& finalName);
    // Removes, in `folder`, every partial file (and AVI name lock file) of any AVI that nobody holds
    // and that is older than kStaleAfterSeconds: the remains of runs that were killed. Files of
    // other names, links and held files stay; a folder that cannot be read is left as it is.
    static void RemoveStaleIn(const std::filesystem::path& folder) noexcept;
    // The start every partial name of `finalName` shares (inside its folder).
    [[nodiscard]] static std::string NamePrefix(const std::filesystem::path& finalName);

    PartialAviFile(PartialAviFile&& other) noexcept;
    PartialAviFile& operator=(PartialAviFile&& other) noexcept;
    PartialAviFile(const PartialAviFile&) = delete;
    PartialAviFile& operator=(const PartialAviFile&) = delete;
    // Removes the file unless it was committed.
    ~PartialAviFile();

    [[nodiscard]] int Descriptor() const { return descriptor_; }
    [[nodiscard]] const std::filesystem::path& Name() const { return name_; }
    [[nodiscard]] const std::filesystem::path& FinalName() const { return finalName_; }

    // Makes the written data durable, gives the file its modification time (when one is given,
    // in nanoseconds since the epoch), renames it over the final name and makes the rename
    // durable. An older file of the final name stays untouched until that rename.
    void Commit(std::optional<std::int64_t> modificationNs);
    // Removes the file; the final name is not touched.
    void Discard() noexcept;

private:
    PartialAviFile(std::filesystem::path finalName, std::filesystem::path name, int descriptor,
                   AviNameLock lock);
    void Close() noexcept;

    std::filesystem::path finalName_;
    std::filesystem::path name_;
    int descriptor_ = -1;
    std::optional<AviNameLock> lock_;  // released only after the partial is renamed or removed
};

}  // namespace camvex
