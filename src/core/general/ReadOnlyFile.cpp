/*
 * Wraps one read-only POSIX descriptor of a regular file. The constructor opens the file and
 * rejects anything that is not a regular file. Reads then go through positioned pread calls, which
 * never move a shared file position.
 */
#include "general/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "general/Errors.h"

namespace camvex {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& fileName) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    descriptor_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    // Closes and rejects FIFOs, devices and folders, so only regular files are accepted.
    if (descriptor_ >= 0 && (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (descriptor_ < 0) throw EFOpenError(fileName.string());
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

struct stat ReadOnlyFile::Status() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) throw EReadError();
    return status;
}

ReadOnlyFile::~ReadOnlyFile() { ::close(descriptor_); }

std::int64_t ReadOnlyFile::SizeBytes() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) throw EReadError();
    return static_cast<std::int64_t>(status.st_size);
}

// Loops over short and interrupted reads; stops early at end of file and returns the number of
// bytes read, which can be less than count.
std::size_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset < 0) throw EReadError();
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t got = ::pread(descriptor_, out + done, count - done,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Throws when end of file arrives before count bytes have been read.
void ReadOnlyFile::ReadExactAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (ReadAt(offset, buffer, count) != count) throw EReadError();
}

}  // namespace camvex
