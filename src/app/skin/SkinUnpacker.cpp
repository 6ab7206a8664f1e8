// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinUnpacker.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/Errors.h"
#include "base/UniqueFd.h"

namespace camvex {
namespace {

// zip_discard frees the archive without writing anything back, which fits an archive opened
// read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// Creates or truncates the target file. O_NOFOLLOW makes the open fail when the last path
// component is a symbolic link. The descriptor is closed by UniqueFd.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& file)
        // A link planted in the folder must not redirect the write.
        : descriptor_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)) {}
    [[nodiscard]] bool Valid() const { return descriptor_.Valid(); }
    // Returns false when WriteAll cannot write the whole span.
    [[nodiscard]] bool Write(const char* data, std::size_t sizeBytes) {
        return WriteAll(descriptor_.Get(), std::string_view(data, sizeBytes));
    }

private:
    UniqueFd descriptor_;
};

std::string Unreadable(const std::string& archiveFileName) {
    return "UnpackSkinArchive: " + archiveFileName + " is not a readable zip archive";
}

// The entry's path below the destination with "/" separators, "." levels dropped.
std::filesystem::path RelativePath(const std::string& entryName) {
    std::filesystem::path relative;
    std::string level;
    // The loop runs to size inclusive, so the last level is flushed as well. Empty levels (from
    // "//" or a trailing separator) and "." levels are dropped: "img/./a.png" gives "img/a.png",
    // and "./" gives an empty path. ".." is kept here; IsSafeArchiveEntryName rejects it
    // beforehand.
    for (std::size_t i = 0; i <= entryName.size(); ++i) {
        if (i == entryName.size() || entryName[i] == '/' || entryName[i] == '\\') {
            if (!level.empty() && level != ".") relative /= level;
            level.clear();
        } else {
            level += entryName[i];
        }
    }
    return relative;
}

enum class EntryOutcome { Written, TooLarge };

// The files an unpack has written so far; unless kept, they are removed when it ends.
class WrittenFiles {
public:
    WrittenFiles() = default;
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;
    // Removes every recorded file unless Keep has emptied the list. Any exception leaving
    // UnpackSkinArchive therefore deletes the files written so far.
    ~WrittenFiles() {
        std::error_code ignored;
        for (const std::filesystem::path& file : files_) std::filesystem::remove(file, ignored);
    }
    void Add(const std::filesystem::path& file) { files_.push_back(file); }
    void Keep() { files_.clear(); }

private:
    std::vector<std::filesystem::path> files_;
};

// An error in creating the folder is ignored here; it shows up when the file cannot be opened. The
// target is recorded only after a successful open, so cleanup removes only files this unpack
// created or truncated.
EntryOutcome ExtractEntry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target,
                          const std::string& archiveFileName, const SkinUnpackLimits& limits,
                          std::uint64_t& totalBytes, WrittenFiles& written) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    EntryPtr entry(zip_fopen_index(archive, index, 0));
    if (!entry) throw Exception(Unreadable(archiveFileName));
    OutputFile output(target);
    if (output.Valid()) written.Add(target);
    if (!output.Valid()) throw EFOpenError(target.string());

    // Both counts grow one read at a time, and the total is tested first, so a read that crosses
    // both limits aborts the whole unpack. With the defaults, an entry inflating past 16 MiB is
    // removed and refused, and its bytes still count towards the 64 MiB total. No bytes beyond a
    // limit are written, because the tests precede the write.
    std::array<char, 64 * 1024> buffer{};
    std::uint64_t entryBytes = 0;
    for (;;) {
        // The sizes the archive declares are not trusted; the bytes actually inflated are counted.
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        // A negative count is a read or inflate error; zero marks the end of the entry's data.
        if (got < 0) throw Exception(Unreadable(archiveFileName));
        if (got == 0) return EntryOutcome::Written;
        entryBytes += static_cast<std::uint64_t>(got);
        totalBytes += static_cast<std::uint64_t>(got);
        if (totalBytes > limits.maxTotalBytes) {
            std::filesystem::remove(target, error);
            throw Exception("UnpackSkinArchive: " + archiveFileName + " unpacks to more than the size limit");
        }
        if (entryBytes > limits.maxEntryBytes) {
            std::filesystem::remove(target, error);
            return EntryOutcome::TooLarge;
        }
        if (!output.Write(buffer.data(), static_cast<std::size_t>(got))) {
            throw EWriteError(FormatMessage("Datei %s kann nicht erstellt werden", target.string()));
        }
    }
}

// Matches only at the archive's root, ignoring ASCII case: "Skin.INI" matches, "sub/skin.ini" does
// not.
bool IsSkinIni(const std::filesystem::path& relative) {
    if (relative.has_parent_path()) return false;
    std::string name = relative.string();
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return name == "skin.ini";
}

}  // namespace

// Checks in order: the name is non-empty, has no leading separator, has no drive colon in second
// place, contains no NUL, and has no ".." level at any depth with either separator. For example,
// "a/../b" is refused. It must also leave a non-empty relative path, so "./" is refused.
bool IsSafeArchiveEntryName(const std::string& entryName) {
    if (entryName.empty() || entryName[0] == '/' || entryName[0] == '\\') return false;
    if (entryName.size() >= 2 && entryName[1] == ':') return false;  // "C:..." names a drive
    if (entryName.find('\0') != std::string::npos) return false;
    std::string level;
    for (std::size_t i = 0; i <= entryName.size(); ++i) {
        if (i == entryName.size() || entryName[i] == '/' || entryName[i] == '\\') {
            if (level == "..") return false;
            level.clear();
        } else {
            level += entryName[i];
        }
    }
    return !RelativePath(entryName).empty();
}

SkinUnpackResult UnpackSkinArchive(const std::string& archiveFileName, const std::string& destinationDir,
                                   const SkinUnpackLimits& limits) {
    SkinUnpackResult result;
    std::error_code error;
    // A missing archive, or a path that is not a regular file, returns the empty result without an
    // error.
    if (!std::filesystem::is_regular_file(archiveFileName, error)) return result;

    int openError = 0;
    ArchivePtr archive(zip_open(archiveFileName.c_str(), ZIP_RDONLY, &openError));
    if (!archive) throw Exception(Unreadable(archiveFileName));
    const zip_int64_t entryCount = zip_get_num_entries(archive.get(), 0);
    if (entryCount < 0) throw Exception(Unreadable(archiveFileName));
    // The entry count is checked before anything is written, so an oversized archive leaves no
    // files.
    if (static_cast<std::uint64_t>(entryCount) > limits.maxEntries) {
        throw Exception("UnpackSkinArchive: " + archiveFileName + " holds too many entries");
    }

    const std::filesystem::path destination(destinationDir);
    std::optional<zip_uint64_t> skinIniIndex;
    std::uint64_t totalBytes = 0;
    WrittenFiles written;
    auto extract = [&](zip_uint64_t index, const std::filesystem::path& relative) {
        if (ExtractEntry(archive.get(), index, destination / relative, archiveFileName, limits, totalBytes,
                         written) == EntryOutcome::Written) {
            ++result.filesWritten;
        } else {
            ++result.entriesRefused;
        }
    };
    for (zip_int64_t i = 0; i < entryCount; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (rawName == nullptr) throw Exception(Unreadable(archiveFileName));
        const std::string name(rawName);
        if (!IsSafeArchiveEntryName(name)) {
            ++result.entriesRefused;
            continue;
        }
        const std::filesystem::path relative = RelativePath(name);
        // back() has a character to return because empty names were refused above. A name ending
        // in a separator is a folder entry: it is created with its error ignored and is not
        // counted.
        const char last = name.back();
        if (last == '/' || last == '\\') {
            std::filesystem::create_directories(destination / relative, error);
            continue;
        }
        // Only the index is remembered. If several root entries match, the last one wins, and the
        // earlier ones are neither written nor counted.
        if (IsSkinIni(relative)) {
            skinIniIndex = index;
            continue;
        }
        extract(index, relative);
    }
    // Reached only when every other entry was extracted without an exception, so skin.ini appears
    // only after the rest.
    if (skinIniIndex) extract(*skinIniIndex, "skin.ini");
    // Reached only after all entries are done, so only a complete run keeps its files.
    written.Keep();
    return result;
}

}  // namespace camvex
