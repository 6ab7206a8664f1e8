/*
 * Reads whole small files or their tail, and replaces a file's contents atomically. Reads open
 * only regular files without blocking on a FIFO and return nullopt instead of throwing.
 * ReplaceFileContents writes a new temporary file beside the target, copies the old permission
 * bits, syncs and closes it, then renames it over the target. A FileDescriptor owns each
 * descriptor, so every early return closes it.
 */
#include "general/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "general/Errors.h"

namespace camvex {
namespace {

// Owns one POSIX descriptor.
class FileDescriptor {
public:
    // Takes ownership of descriptor; -1 means none.
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) {
        other.descriptor_ = -1;
    }
    // Closes the descriptor it already holds before taking over the other's, so reassigning in a
    // loop leaks nothing.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (descriptor_ >= 0) ::close(descriptor_);
            descriptor_ = other.descriptor_;
            other.descriptor_ = -1;
        }
        return *this;
    }
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    [[nodiscard]] int Get() const { return descriptor_; }
    [[nodiscard]] bool Valid() const { return descriptor_ >= 0; }
    // Closes now, so the caller sees a failing close (a late write error on some file systems).
    [[nodiscard]] bool Close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        // The descriptor is cleared before close, so the destructor never closes it a second time.
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

// Opens for reading without blocking on a FIFO and accepts only a regular file.
FileDescriptor OpenRegularForReading(const std::filesystem::path& file, std::uintmax_t& sizeBytes) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.Valid()) return descriptor;
    struct stat status {};
    // On rejection the open descriptor is closed when this function returns, and sizeBytes is left
    // unchanged.
    if (::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor(-1);
    sizeBytes = static_cast<std::uintmax_t>(status.st_size);
    return descriptor;
}

// Reads up to countBytes from the current position; nullopt on a read error.
std::optional<std::string> ReadUpTo(int descriptor, std::uintmax_t countBytes) {
    // Allocates the whole expected size at once and then trims it to the bytes actually read.
    std::string bytes(static_cast<std::size_t>(countBytes), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Resolves a symlink to its target so the rename replaces the target and the link survives; if
// resolving fails, the link path itself is used.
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
    FileDescriptor descriptor = OpenRegularForReading(file, sizeBytes);
    // A file larger than maxBytes gives nullopt rather than a truncated read.
    if (!descriptor.Valid() || sizeBytes > maxBytes) return std::nullopt;
    return ReadUpTo(descriptor.Get(), sizeBytes);
}

std::optional<std::string> ReadFileTail(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::uintmax_t sizeBytes = 0;
    FileDescriptor descriptor = OpenRegularForReading(file, sizeBytes);
    if (!descriptor.Valid()) return std::nullopt;
    // Example: size 1000 and maxBytes 100 seek to offset 900 and read 100 bytes.
    if (sizeBytes > maxBytes &&
        ::lseek(descriptor.Get(), static_cast<off_t>(sizeBytes - maxBytes), SEEK_SET) < 0) {
        return std::nullopt;
    }
    return ReadUpTo(descriptor.Get(), sizeBytes > maxBytes ? maxBytes : sizeBytes);
}

void ReplaceFileContents(const std::filesystem::path& file, std::string_view contents,
                         const std::string& failureMessage) {
    static std::atomic<unsigned> temporaryCounter{0};
    const std::filesystem::path target = ResolveLinks(file);

    struct stat oldStatus {};
    const bool exists = ::stat(target.c_str(), &oldStatus) == 0;
    // Renaming over a file would succeed where writing into it is refused; keep the refusal.
    if (exists && (!S_ISREG(oldStatus.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        throw EWriteError(failureMessage);
    }

    std::filesystem::path temporary;
    FileDescriptor descriptor(-1);
    // Names like "file.tmp<pid>-<n>" with O_EXCL never reuse an existing file; a name collision
    // tries the next counter value, up to 100 times, and any other error stops at once.
    for (int attempt = 0; attempt < 100 && !descriptor.Valid(); ++attempt) {
        temporary = target;
        temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
        descriptor = FileDescriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!descriptor.Valid() && errno != EEXIST) break;
    }
    if (!descriptor.Valid()) throw EWriteError(failureMessage);

    bool written = WriteAll(descriptor.Get(), contents);
    // The new file was created with 0666 less the umask; this keeps the old file's permission
    // bits.
    if (written && exists) written = ::fchmod(descriptor.Get(), oldStatus.st_mode & 07777) == 0;
    // fsync before rename, so the new name cannot point to data that was never written to disk.
    if (written) written = ::fsync(descriptor.Get()) == 0;
    // Close is called before the result is checked, so the descriptor is closed even after a
    // failed write.
    written = descriptor.Close() && written;
    if (written) written = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        throw EWriteError(failureMessage);
    }
}

}  // namespace camvex
