// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Errors.h"

namespace camvex {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& fileName) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    file_.Reset(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    // A descriptor that opened but is not a regular file is closed here, so FIFOs and devices
    // raise the same EFOpenError as a missing file.
    if (file_.Valid() && (::fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode))) file_.Reset();
    // Once the file is known to be regular, non-blocking mode is switched off again so later reads
    // wait normally.
    if (!file_.Valid()) throw EFOpenError(fileName.string());
    ::fcntl(file_.Get(), F_SETFL, ::fcntl(file_.Get(), F_GETFL) & ~O_NONBLOCK);
}

// Calls fstat every time instead of caching, so growth by a writer shows up.
struct stat ReadOnlyFile::Status() const {
    struct stat status {};
    if (::fstat(file_.Get(), &status) != 0) throw EReadError();
    return status;
}

std::int64_t ReadOnlyFile::SizeBytes() const {
    struct stat status {};
    if (::fstat(file_.Get(), &status) != 0) throw EReadError();
    return static_cast<std::int64_t>(status.st_size);
}

// pread leaves the shared file position untouched, which lets these const reads work without
// seeking; a negative offset is refused before the cast.
std::size_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset < 0) throw EReadError();
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t got = ::pread(file_.Get(), out + done, count - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        // A signal that interrupts the read just retries; a result of 0 means end of file and ends
        // the loop early.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void ReadOnlyFile::ReadExactAt(std::int64_t offset, void* buffer, std::size_t count) const {
    // A short count, e.g. 10 bytes left where 16 were asked for, becomes EReadError.
    if (ReadAt(offset, buffer, count) != count) throw EReadError();
}

}  // namespace camvex
