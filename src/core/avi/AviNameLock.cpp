// SPDX-License-Identifier: GPL-3.0-or-later
#include "avi/AviNameLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "avi/PartialAviFile.h"
#include "base/Errors.h"

namespace camvex {
namespace {

// Waits out signals; true when the lock was taken, false when someone else holds it.
// A file system without locks takes every lock: the name is then as shared as it was before.
bool LockNow(int descriptor, int operation) {
    for (;;) {
        if (::flock(descriptor, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
}

bool SameFile(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::filesystem::path AviNameLock::FileOf(const std::filesystem::path& finalName) {
    const std::filesystem::path folder =
        finalName.has_parent_path() ? finalName.parent_path() : std::filesystem::path(".");
    return folder / (PartialAviFile::NamePrefix(finalName) + std::string(kSuffix));
}

std::optional<AviNameLock> AviNameLock::TryTake(const std::filesystem::path& finalName) {
    const std::filesystem::path file = FileOf(finalName);
    // A holder removes the file before it lets go; whoever locked the removed file tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        UniqueFd descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!descriptor.Valid())
            throw EWriteError("Cannot create " + file.string() + ": " + std::strerror(errno));
        struct stat locked {};
        if (::fstat(descriptor.Get(), &locked) != 0 || !S_ISREG(locked.st_mode))
            throw EWriteError("Cannot create " + file.string() + ": not a regular file");
        if (!LockNow(descriptor.Get(), LOCK_EX)) return std::nullopt;
        struct stat named {};
        if (::lstat(file.c_str(), &named) == 0 && SameFile(named, locked))
            return AviNameLock(file, std::move(descriptor));
    }
    // Taken and removed a hundred times in a row by others: they are writing it.
    return std::nullopt;
}

bool AviNameLock::Held(const std::filesystem::path& finalName) {
    const UniqueFd descriptor(
        ::open(FileOf(finalName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!descriptor.Valid() || ::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return !LockNow(descriptor.Get(), LOCK_SH);
}

AviNameLock::AviNameLock(std::filesystem::path file, UniqueFd descriptor)
    : file_(std::move(file)), descriptor_(std::move(descriptor)) {}

AviNameLock& AviNameLock::operator=(AviNameLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        other.file_.clear();
        descriptor_ = std::move(other.descriptor_);
    }
    return *this;
}

AviNameLock::~AviNameLock() { Release(); }

void AviNameLock::Release() noexcept {
    // Removed while still held: a later taker creates a new file and never shares this one.
    if (descriptor_.Valid() && !file_.empty()) ::unlink(file_.c_str());
    file_.clear();
    descriptor_.Reset();
}

}  // namespace camvex
