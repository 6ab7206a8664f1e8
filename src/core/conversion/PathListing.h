// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scene-file listing of a conversion run and the path text helpers it needs. Paths are UTF-8
// text with '/' as the separator; listed entries are relative to the listed folder and begin with
// a separator ("/2006-05-04/cam1.sce").

#include <functional>
#include <string>
#include <vector>

#include "base/Paths.h"

namespace camvex {

// The text without one trailing separator ("/rec/" and "/rec" give "/rec"; "/" gives "").
[[nodiscard]] std::string ExcludeBackslash(const std::string& path);

// A folder of the tree that could not be read, with the system's reason.
struct UnreadableFolder {
    std::string folder;
    std::string reason;
};

// Every file matching mask (a wildcard pattern, case-insensitive) in folder and all folders below
// it, depth-first (a folder's own files before those of its subfolders), appended to list as
// prefix + relative path. Hidden entries count. A folder that cannot be read (no permission, a
// path past the system's limit) is passed over and, when `unreadable` is given, added to it. A
// folder reached a second time (a link back into the tree, a bind mount) is not listed again, so
// a link loop never makes the listing endless. `enterFolder`, when given, is told every folder
// before it is read (and again every few thousand entries of a large one); when it returns false the listing
// stops there (what was found stays in list).
void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
               const std::string& prefix, std::vector<UnreadableFolder>* unreadable = nullptr,
               const std::function<bool(const std::string& folder)>& enterFolder = {});

// Appends the name of every folder directly inside folder (hidden ones included, "." and ".." not).
void ListSubfolders(const std::string& folder, std::vector<std::string>& list);

// Orders listed entries by folder first, then by file name, both case-insensitive in the user's
// collation (ties broken by the exact bytes), so that the files of one folder stay together.
void SortSceneFiles(std::vector<std::string>& entries);

// Case-insensitive comparison in the collation of the process locale; <0, 0, >0.
[[nodiscard]] int CompareTextLocale(const std::string& left, const std::string& right);

// The text up to and including the last separator ("" when there is none).
[[nodiscard]] std::string DirectoryPart(const std::string& path);
// The text after the last separator.
[[nodiscard]] std::string FileNamePart(const std::string& path);
// The path with the extension of its file name replaced (or added): ChangeExtension("a/b.sce", ".avi").
[[nodiscard]] std::string ChangeExtension(const std::string& path, const std::string& extension);

}  // namespace camvex
