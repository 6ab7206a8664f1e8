// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/PathListing.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

namespace camvex {
namespace {

// Closes the folder when a DirHandle leaves scope, so every early return in the listing releases
// its descriptor.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Identifies a folder by device and inode, so one folder reached by two paths (a link, a bind
// mount) compares equal; the defaulted <=> gives the ordering std::set needs.
struct FolderId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FolderId&) const = default;
};

enum class EntryKind { File, Folder, Missing };

// stat follows symbolic links, so a link to a folder counts as a folder; a failed stat (a dangling
// link, no permission) gives Missing.
EntryKind KindOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return EntryKind::Missing;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::File;
}

// Calls visit(name, kind) for every entry of folder but "." and "..", in the file system's order.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name, KindOf(IncludeBackslash(folder) + name));
    }
}

bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link whose target lies inside the listed tree would list that part twice, or endlessly.
bool LinksIntoTree(const std::string& path, const std::filesystem::path& root) {
    std::error_code error;
    const auto target = std::filesystem::canonical(path, error);
    // A target that cannot be resolved, such as a dangling link, is treated as inside the tree, so
    // it is never descended.
    if (error) return true;
    // Compares path components: the link leads into the tree when every component of the root is a
    // leading component of the target, e.g. root /rec with target /rec/d1 gives true, with target
    // /other false.
    const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return rootEnd == root.end();
}

// After every 4096 entries of one folder, enterFolder is asked again with the same folder.
constexpr std::size_t kEntriesBetweenAsks = 4096;

// State shared by every level of the recursion: the starting folder, the pattern, the folders
// already visited, and the stop flag that, once set, makes each remaining level return at once.
struct ListingContext {
    std::string base;
    std::string mask;
    std::filesystem::path canonicalRoot;
    std::set<FolderId> visited;
    std::vector<UnreadableFolder>* unreadable = nullptr;
    std::function<bool(const std::string&)> enterFolder;
    bool stopped = false;
};

void ReportUnreadable(ListingContext& context, const std::string& folder, int error) {
    if (context.unreadable != nullptr)
        context.unreadable->push_back({ExcludeBackslash(folder), std::strerror(error)});
}

// Recursive worker; prefix is the path relative to base, beginning and ending with a separator,
// and becomes the start of each listed entry.
void ListFilesBelow(ListingContext& context, std::vector<std::string>& list, const std::string& prefix) {
    const std::string folder = context.base + prefix;  // ends in a separator
    if (context.stopped) return;
    // The callback sees the folder before it is opened; false stops the whole listing, not only
    // this folder.
    if (context.enterFolder && !context.enterFolder(folder)) {
        context.stopped = true;
        return;
    }
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
        ReportUnreadable(context, folder, errno);
        return;
    }
    struct stat info {};
    if (fstat(dirfd(dir.get()), &info) != 0) {
        ReportUnreadable(context, folder, errno);
        return;
    }
    // Checked on the open descriptor, so a folder reached again through a link or bind mount is
    // dropped here; this set is what ends a link loop.
    if (!context.visited.insert(FolderId{info.st_dev, info.st_ino}).second) return;

    // One pass; entries are looked at relative to the open folder, so a deep tree whose full paths
    // pass the system's limit still shows its folders (which are then reported, not lost silently).
    std::vector<std::string> subfolders;
    // readdir returns null both at the end and on an error, which it tells only through errno, so
    // errno is cleared before the first call and after each entry (fstatat or fnmatch may set it);
    // a nonzero errno after the loop means the folder was cut short.
    errno = 0;
    std::size_t entriesSeen = 0;
    while (const dirent* entry = readdir(dir.get())) {
        // A folder of very many entries on a slow share is asked about again as it goes.
        if (++entriesSeen % kEntriesBetweenAsks == 0 && context.enterFolder && !context.enterFolder(folder)) {
            context.stopped = true;
            return;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        // Flag 0 follows links, so a link to a folder is collected as a subfolder; an entry that
        // cannot be stat'ed is not known as a folder and is matched against the mask as a file.
        const bool known = fstatat(dirfd(dir.get()), name.c_str(), &status, 0) == 0;
        if (known && S_ISDIR(status.st_mode)) {
            subfolders.push_back(name);
        } else if (fnmatch(context.mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            list.push_back(prefix + name);
        }
        errno = 0;
    }
    if (errno != 0) ReportUnreadable(context, folder, errno);
    // Closed before descending, so open descriptors do not pile up with the depth of the tree.
    dir.reset();
    for (const std::string& subfolder : subfolders) {
        const std::string subPrefix = prefix + subfolder + kPathSeparator;
        // Only links whose resolved target lies inside the tree are passed over; a link leading
        // outside it is descended, with the visited set still guarding against loops.
        if (IsSymbolicLink(ExcludeBackslash(context.base + subPrefix)) &&
            LinksIntoTree(ExcludeBackslash(context.base + subPrefix), context.canonicalRoot)) {
            continue;
        }
        ListFilesBelow(context, list, subPrefix);
    }
}

// Lower-case wide text of UTF-8 (or whatever the locale's encoding is); empty when it does not convert.
std::pair<std::wstring, bool> LowerWide(const std::string& text) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    // With a null destination mbsrtowcs only counts the wide characters, terminator excluded;
    // (size_t)-1 means a sequence invalid in the locale's encoding.
    const std::size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<std::size_t>(-1)) return {{}, false};
    std::wstring wide(length, L'\0');
    // The source pointer and shift state are reset because the counting pass advanced them.
    source = text.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    for (wchar_t& character : wide)
        character = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(character)));
    return {std::move(wide), true};
}

int CompareBytes(const std::string& left, const std::string& right) {
    const int result = left.compare(right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace

std::string ExcludeBackslash(const std::string& path) {
    if (!path.empty() && path.back() == kPathSeparator) return path.substr(0, path.size() - 1);
    return path;
}

void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
               const std::string& prefix, std::vector<UnreadableFolder>* unreadable,
               const std::function<bool(const std::string& folder)>& enterFolder) {
    ListingContext context;
    context.unreadable = unreadable;
    context.enterFolder = enterFolder;
    context.base = ExcludeBackslash(folder);
    context.mask = mask;
    std::error_code error;
    // ExcludeBackslash turns "/" into "", so an empty base stands for the root; a root that cannot
    // be resolved lists nothing and reports no unreadable folder.
    context.canonicalRoot = std::filesystem::canonical(context.base.empty() ? "/" : context.base, error);
    if (error) return;  // a folder that does not exist lists nothing
    ListFilesBelow(context, list, prefix);
}

void ListSubfolders(const std::string& folder, std::vector<std::string>& list) {
    // KindOf follows links, so a link to a folder is listed as a subfolder too.
    ForEachEntry(IncludeBackslash(folder), [&](const std::string& name, EntryKind kind) {
        if (kind == EntryKind::Folder) list.push_back(name);
    });
}

int CompareTextLocale(const std::string& left, const std::string& right) {
    const auto [leftWide, leftOk] = LowerWide(left);
    const auto [rightWide, rightOk] = LowerWide(right);
    // If either text does not convert in the locale's encoding, both are compared by bytes
    // instead.
    if (!leftOk || !rightOk) return CompareBytes(left, right);
    // wcscoll orders by the LC_COLLATE category of the process locale; both texts were lowered
    // first, which makes the comparison case-insensitive.
    const int result = std::wcscoll(leftWide.c_str(), rightWide.c_str());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void SortSceneFiles(std::vector<std::string>& entries) {
    // Each entry's key is computed once; a list of thousands of files sorts without re-converting.
    struct Key {
        std::string folder;
        std::string name;
        std::string entry;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::string& entry : entries)
        keys.push_back({DirectoryPart(entry), FileNamePart(entry), std::move(entry)});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& left, const Key& right) {
        int order = CompareTextLocale(left.folder, right.folder);
        // Exact bytes break collation ties: "/A/" and "/a/" collate equal after lowering, but 'A'
        // (0x41) sorts before 'a' (0x61), so the result does not depend on the input order.
        if (order == 0) order = CompareBytes(left.folder, right.folder);
        if (order == 0) order = CompareTextLocale(left.name, right.name);
        if (order == 0) order = CompareBytes(left.name, right.name);
        return order < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) entries[i] = std::move(keys[i].entry);
}

std::string DirectoryPart(const std::string& path) {
    const auto at = path.rfind(kPathSeparator);
    // "/2006-05-04/cam1.sce" gives "/2006-05-04/"; "cam1.sce" gives "".
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string FileNamePart(const std::string& path) {
    const auto at = path.rfind(kPathSeparator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
    const auto separator = path.rfind(kPathSeparator);
    const auto dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name: ChangeExtension("a.b/c", ".avi")
    // gives "a.b/c.avi" instead of cutting at the folder's dot.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return path + extension;
    return path.substr(0, dot) + extension;
}

}  // namespace camvex
