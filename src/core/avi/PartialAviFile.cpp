// SPDX-License-Identifier: GPL-3.0-or-later
#include "avi/PartialAviFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

#include "base/Errors.h"
#include "base/UniqueFd.h"

namespace camvex {
namespace {

// 255 bytes is the longest name Linux file systems take: "." + kept part + "." + 8 + "." + 8 + ".partial".
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kFixedBytes = 1 + 1 + 8 + 1 + 8 + PartialAviFile::kSuffix.size();
constexpr std::size_t kKeptBytes = kLongestName - kFixedBytes;

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Names that share their kept part still get prefixes of their own.
std::uint32_t NameHash(const std::string& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::string KeptPart(const std::string& name) {
    if (name.size() <= kKeptBytes) return name;
    std::size_t cut = kKeptBytes;
    // Never cut a UTF-8 character in two.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

std::filesystem::path FolderOf(const std::filesystem::path& finalName) {
    return finalName.has_parent_path() ? finalName.parent_path() : std::filesystem::path(".");
}

std::string Reason(int error) { return std::strerror(error); }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Looks at the partial files of finalName other than `own`: true when a live writer holds one.
// With removeStale, those nobody has held for a while are removed.
bool OtherWriterHolds(const std::filesystem::path& finalName, const std::string& own, bool removeStale) {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(FolderOf(finalName).c_str()));
    if (!dir) return false;  // creating the file then fails with the folder's reason
    const std::string prefix = PartialAviFile::NamePrefix(finalName);
    bool held = false;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == own || !name.starts_with(prefix) || !name.ends_with(PartialAviFile::kSuffix)) continue;
        const UniqueFd file(
            ::openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::flock(file.Get(), LOCK_SH | LOCK_NB) != 0) {
            // Held by its writer; a file system without locks shows nobody's lock, so its files stay.
            if (errno == EWOULDBLOCK) held = true;
            continue;
        }
        if (!removeStale || NowSeconds() - status.st_mtim.tv_sec < PartialAviFile::kStaleAfterSeconds)
            continue;
        struct stat named {};
        if (::fstatat(dirfd(dir.get()), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
            ::unlinkat(dirfd(dir.get()), name.c_str(), 0);
        }
    }
    return held;
}

bool IsHex8(std::string_view text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// ".<kept>.<hash>.<random>.partial" or ".<kept>.<hash>.lock": only names this writer makes.
bool IsPartialOrLockName(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    if (name.ends_with(PartialAviFile::kSuffix)) {
        name.remove_suffix(PartialAviFile::kSuffix.size());
        if (name.size() < 18 || !IsHex8(name.substr(name.size() - 8)) || name[name.size() - 9] != '.')
            return false;
        name.remove_suffix(9);
    } else if (name.ends_with(AviNameLock::kSuffix) && name.size() > AviNameLock::kSuffix.size() &&
               name[name.size() - AviNameLock::kSuffix.size() - 1] == '.') {
        name.remove_suffix(AviNameLock::kSuffix.size() + 1);
    } else {
        return false;
    }
    return name.size() >= 10 && IsHex8(name.substr(name.size() - 8)) && name[name.size() - 9] == '.';
}

}  // namespace

void PartialAviFile::RemoveStaleIn(const std::filesystem::path& folder) noexcept {
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!IsPartialOrLockName(name)) continue;
        const UniqueFd file(
            ::openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (NowSeconds() - status.st_mtim.tv_sec < kStaleAfterSeconds) continue;
        // Exclusive: a lock file is removed only while nobody can be taking it (a taker checks
        // afterwards that the file it locked is still under the name).
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat named {};
        if (::fstatat(dirfd(dir.get()), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
            ::unlinkat(dirfd(dir.get()), name.c_str(), 0);
        }
    }
}

std::string PartialAviFile::NamePrefix(const std::filesystem::path& finalName) {
    const std::string name = finalName.filename().string();
    std::string prefix(1, '.');
    prefix.append(KeptPart(name)).append(1, '.').append(Hex8(NameHash(name))).append(1, '.');
    return prefix;
}

bool PartialAviFile::BeingWritten(const std::filesystem::path& finalName) {
    return AviNameLock::Held(finalName) || OtherWriterHolds(finalName, std::string(), false);
}

std::optional<PartialAviFile> PartialAviFile::Create(const std::filesystem::path& finalName) {
    // The name lock decides between runs starting the same AVI together: a run that locked its own
    // partial first and looked for others after could give way to a run doing the same.
    std::optional<AviNameLock> lock = AviNameLock::TryTake(finalName);
    if (!lock) return std::nullopt;
    if (OtherWriterHolds(finalName, std::string(), true)) return std::nullopt;
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::filesystem::path folder = FolderOf(finalName);
    for (int attempt = 0;; ++attempt) {
        const std::string own =
            NamePrefix(finalName) + Hex8(static_cast<std::uint32_t>(random())) + std::string(kSuffix);
        const std::filesystem::path name = folder / own;
        // Exclusive and without following links: a name someone planted is never written through.
        const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            throw EWriteError("Cannot create " + name.string() + ": " + Reason(errno));
        }
        PartialAviFile file(finalName, name, descriptor, std::move(*lock));
        while (::flock(descriptor, LOCK_EX) != 0) {
            if (errno != EINTR) break;  // no locks on this file system: the file is still ours alone
        }
        return file;
    }
}

PartialAviFile::PartialAviFile(std::filesystem::path finalName, std::filesystem::path name, int descriptor,
                               AviNameLock lock)
    : finalName_(std::move(finalName)),
      name_(std::move(name)),
      descriptor_(descriptor),
      lock_(std::move(lock)) {}

PartialAviFile::PartialAviFile(PartialAviFile&& other) noexcept
    : finalName_(std::move(other.finalName_)),
      name_(std::exchange(other.name_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)),
      lock_(std::exchange(other.lock_, std::nullopt)) {}

PartialAviFile& PartialAviFile::operator=(PartialAviFile&& other) noexcept {
    if (this != &other) {
        Discard();
        finalName_ = std::move(other.finalName_);
        name_ = std::exchange(other.name_, {});
        descriptor_ = std::exchange(other.descriptor_, -1);
        lock_ = std::exchange(other.lock_, std::nullopt);
    }
    return *this;
}

PartialAviFile::~PartialAviFile() { Discard(); }

void PartialAviFile::Close() noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    lock_.reset();  // the name is free only once its partial is gone or complete
}

void PartialAviFile::Discard() noexcept {
    // Removed while still locked, so no other run takes it for a stale file of its own.
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
    Close();
}

void PartialAviFile::Commit(std::optional<std::int64_t> modificationNs) {
    const std::string finalText = finalName_.string();
    if (::fsync(descriptor_) != 0) {
        const int error = errno;
        Discard();
        throw EWriteError("Cannot write " + finalText + " to the disk: " + Reason(error));
    }
    if (modificationNs) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(*modificationNs / 1'000'000'000),
                                    static_cast<long>(*modificationNs % 1'000'000'000)}};
        if (::futimens(descriptor_, times) != 0) {
            const int error = errno;
            Discard();
            throw EWriteError("Cannot set the time of " + finalText + ": " + Reason(error));
        }
    }
    if (::rename(name_.c_str(), finalName_.c_str()) != 0) {
        const int error = errno;
        Discard();
        throw EWriteError("Cannot rename the file to " + finalText + ": " + Reason(error));
    }
    name_.clear();
    // The rename lives in the folder: a power cut must not undo it into a missing or short file.
    const UniqueFd folder(::open(FolderOf(finalName_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
    Close();  // the lock goes only now, with the file complete under its final name
}

}  // namespace camvex
