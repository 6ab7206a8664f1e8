// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/Errors.h"
#include "base/UniqueFd.h"

namespace camvex {
namespace {

// Opens for reading without blocking on a FIFO and accepts only a regular file.
UniqueFd OpenRegularForReading(const std::filesystem::path& file, std::uintmax_t& sizeBytes) {
    // The non-blocking open returns at once for a FIFO; the flag stays set, which has no effect on
    // reads of a regular file.
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.Valid()) return descriptor;
    struct stat status {};
    // Returning a new invalid descriptor destroys `descriptor`, which closes the opened one;
    // sizeBytes is left unchanged on every failure.
    if (::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return UniqueFd(-1);
    sizeBytes = static_cast<std::uintmax_t>(status.st_size);
    return descriptor;
}

// Reads up to countBytes from the current position; nullopt on a read error.
std::optional<std::string> ReadUpTo(int descriptor, std::uintmax_t countBytes) {
    // The buffer is sized from the fstat size, so bytes appended after fstat are not read.
    std::string bytes(static_cast<std::size_t>(countBytes), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(got);
    }
    // Trims to what actually arrived when the file shrank.
    bytes.resize(done);
    return bytes;
}

// Only a link named by `file` itself is followed; when it cannot be resolved the link's own path
// is returned, so the later rename replaces the link rather than its target.
std::filesystem::path ResolveLinks(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) {
        const auto target = std::filesystem::weakly_canonical(file, error);
        if (!error) return target;
    }
    return file;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::uintmax_t sizeBytes = 0;
    UniqueFd descriptor = OpenRegularForReading(file, sizeBytes);
    // A file larger than maxBytes, by its fstat size, is refused before any byte is read.
    if (!descriptor.Valid() || sizeBytes > maxBytes) return std::nullopt;
    return ReadUpTo(descriptor.Get(), sizeBytes);
}

std::optional<std::string> ReadFileTail(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::uintmax_t sizeBytes = 0;
    UniqueFd descriptor = OpenRegularForReading(file, sizeBytes);
    if (!descriptor.Valid()) return std::nullopt;
    // e.g. size 100 and maxBytes 30: seek to 70 and read 30 bytes; with size 20 there is no seek
    // and all 20 bytes are read.
    if (sizeBytes > maxBytes &&
        ::lseek(descriptor.Get(), static_cast<off_t>(sizeBytes - maxBytes), SEEK_SET) < 0) {
        return std::nullopt;
    }
    return ReadUpTo(descriptor.Get(), sizeBytes > maxBytes ? maxBytes : sizeBytes);
}

void ReplaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         const std::string& failureMessage) {
    // Shared by every call in the process, so two concurrent replacements of one file pick
    // different temporary names.
    static std::atomic<unsigned> temporaryCounter{0};
    const std::filesystem::path target = ResolveLinks(file);

    struct stat oldStatus {};
    // A missing target is allowed; the rename creates it.
    const bool exists = ::stat(target.c_str(), &oldStatus) == 0;
    // Renaming over a file would succeed where writing into it is refused; keep the refusal.
    if (exists && (!S_ISREG(oldStatus.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        throw EWriteError(failureMessage);
    }

    std::filesystem::path temporary;
    UniqueFd descriptor(-1);
    for (int attempt = 0; attempt < 100 && !descriptor.Valid(); ++attempt) {
        temporary = target;
        // The temporary name sits beside the target, e.g. "log.txt.tmp812-3", so the rename stays
        // within one folder and one file system.
        temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
        // O_EXCL never reuses an existing file; the 0666 mode is further reduced by the umask.
        descriptor = UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        // Only a name clash leads to another attempt, up to 100 names; any other error ends the
        // loop.
        if (!descriptor.Valid() && errno != EEXIST) break;
    }
    if (!descriptor.Valid()) throw EWriteError(failureMessage);

    bool written = WriteAll(descriptor.Get(), contents);
    // The old permission bits, setuid, setgid and sticky included, are copied onto the new file.
    if (written && exists) written = ::fchmod(descriptor.Get(), oldStatus.st_mode & 07777) == 0;
    // The data must reach the disk before the rename, or a crash could leave the new name with
    // incomplete contents.
    if (written) written = ::fsync(descriptor.Get()) == 0;
    // Close is evaluated first so the descriptor is closed even after an earlier failure.
    written = descriptor.Close() && written;
    // rename replaces the target in one step; a reader sees either the old or the new contents.
    if (written) written = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        throw EWriteError(failureMessage);
    }
}

}  // namespace camvex
