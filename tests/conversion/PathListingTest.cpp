// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ConversionFixtures.h"
#include "conversion/PathListing.h"

namespace camvex {
namespace {

using conversiontest::TempFolder;

// Builds small folder trees in a temporary folder and checks what the path helpers return: text
// splitting and extension changes, file listings by pattern, subfolder listings and the sort order
// of scene files. Touch makes a one-byte file and any missing parent folders, so a listing meets a
// real regular file. Each test owns its own TempFolder, so no test depends on another's files.
// ListFiles takes a base folder, a pattern, an output vector and a separator, and gives entries
// relative to the base, each starting with that separator.
void Touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Only one separator goes: "/rec//" keeps one, a lone "/" becomes empty, and text without a
// trailing separator comes back unchanged.
TEST(PathText, ExcludeBackslashRemovesOneTrailingSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/rec/", "/rec"}, {"/rec", "/rec"}, {"/", ""}, {"", ""}, {"/rec//", "/rec/"}, {"rec", "rec"}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(ExcludeBackslash(text), expected) << text;
}

TEST(PathText, PartsAndExtension) {
    // The directory part keeps its trailing separator, so directory part plus file name gives the
    // whole path back; a bare name has an empty directory part.
    EXPECT_EQ(DirectoryPart("/avi/2006-05-04/cam1.sce"), "/avi/2006-05-04/");
    EXPECT_EQ(FileNamePart("/avi/2006-05-04/cam1.sce"), "cam1.sce");
    EXPECT_EQ(DirectoryPart("cam1.sce"), "");
    EXPECT_EQ(ChangeExtension("/avi/d/cam1.sce", ".avi"), "/avi/d/cam1.avi");
    // A dot in a folder name is not an extension: with no dot in the file name, the new extension
    // is appended.
    EXPECT_EQ(ChangeExtension("/avi/d.x/cam1", ".avi"), "/avi/d.x/cam1.avi");
    // Only the text after the last dot is replaced, whatever its case.
    EXPECT_EQ(ChangeExtension("/avi/d/cam.1.SCE", ".avi"), "/avi/d/cam.1.avi");
}

TEST(ListFiles, FindsMatchingFilesDepthFirstWithSeparatorPrefix) {
    TempFolder folder;
    const auto& root = folder.Path();
    Touch(root / "top.sce");
    Touch(root / "UPPER.SCE");
    Touch(root / ".hidden.sce");
    Touch(root / "notes.txt");
    Touch(root / "top.scd");
    Touch(root / "a" / "one.sce");
    Touch(root / "a" / "deeper" / "two.sce");
    std::filesystem::create_directories(root / "folder.sce");  // a folder is never listed as a file

    // With or without a trailing separator on the base, the entries must come out the same.
    for (const std::string& base : {root.string(), root.string() + "/"}) {
        std::vector<std::string> list;
        ListFiles(base, "*.sce", list, "/");
        // A copy is sorted for the set comparison, since the test fixes only the depth-first order
        // checked below.
        std::vector<std::string> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        // The pattern matches UPPER.SCE whatever its case and includes dot-files, but leaves out
        // .txt, .scd and the folder named folder.sce.
        EXPECT_EQ(sorted, (std::vector<std::string>{"/.hidden.sce", "/UPPER.SCE", "/a/deeper/two.sce",
                                                    "/a/one.sce", "/top.sce"}));
        // Depth-first: the folder's own files come before those of its subfolders.
        const auto position = [&](const std::string& entry) {
            return std::find(list.begin(), list.end(), entry);
        };
        EXPECT_LT(position("/top.sce"), position("/a/one.sce"));
        EXPECT_LT(position("/a/one.sce"), position("/a/deeper/two.sce"));
    }
}

TEST(ListFiles, MissingFolderListsNothing) {
    std::vector<std::string> list;
    // A base that does not exist gives no entries; a thrown exception would fail the test.
    ListFiles("/nonexistent/camvex/folder", "*.sce", list, "/");
    EXPECT_TRUE(list.empty());
}

TEST(ListFiles, LinkBackIntoTheTreeIsNotFollowed) {
    TempFolder folder;
    const auto& root = folder.Path();
    Touch(root / "day" / "cam.sce");
    // Following the first link would list the whole tree again without end; following the second
    // would list day/cam.sce a second time under alias.
    std::filesystem::create_directory_symlink(root, root / "day" / "loop");   // to an ancestor
    std::filesystem::create_directory_symlink(root / "day", root / "alias");  // to a sibling
    std::vector<std::string> list;
    ListFiles(root.string(), "*.sce", list, "/");
    EXPECT_EQ(list, (std::vector<std::string>{"/day/cam.sce"}));
}

TEST(ListFiles, LinkOutOfTheTreeIsFollowed) {
    TempFolder tree;
    TempFolder elsewhere;
    Touch(elsewhere.Path() / "far.sce");
    // A link to a folder outside the tree is followed, and its files are listed under the link's
    // name.
    std::filesystem::create_directory_symlink(elsewhere.Path(), tree.Path() / "linked");
    std::vector<std::string> list;
    ListFiles(tree.Path().string(), "*.sce", list, "/");
    EXPECT_EQ(list, (std::vector<std::string>{"/linked/far.sce"}));
}

TEST(ListSubfolders, ListsFoldersOnlyHiddenIncluded) {
    TempFolder folder;
    Touch(folder.Path() / "file.sce");
    std::filesystem::create_directories(folder.Path() / "b");
    std::filesystem::create_directories(folder.Path() / ".a");
    std::vector<std::string> list;
    // Entries are bare folder names with no separator prefix; files are left out and hidden
    // folders kept.
    ListSubfolders(folder.Path().string(), list);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{".a", "b"}));
}

TEST(SortSceneFiles, KeepsEveryFolderTogetherBeforeItsSubfolders) {
    // A subfolder's files never sort between the files of their parent folder, so that one AVI
    // per folder is one run of consecutive files.
    std::vector<std::string> entries = {"/d/c.sce", "/d/b/x.sce", "/D/a.sce",  "/d/A.sce",
                                        "/d/b.sce", "/a.sce",     "/d-e/f.sce"};
    // A plain byte-wise sort would split folder /d: '.' sorts before '/', and '/' before 'c',
    // giving /d/b.sce, /d/b/x.sce, /d/c.sce.
    SortSceneFiles(entries);
    const auto folderOf = [](const std::string& entry) { return DirectoryPart(entry); };
    // For any two entries of one folder, every entry between them must be of that folder too. /D/
    // and /d/ count as different folder strings here.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (folderOf(entries[i]) != folderOf(entries[j])) continue;
            for (std::size_t k = i + 1; k < j; ++k)
                EXPECT_EQ(folderOf(entries[k]), folderOf(entries[i])) << entries[k];
        }
    }
    const auto position = [&](const std::string& entry) {
        return std::find(entries.begin(), entries.end(), entry);
    };
    // A file at the root comes before the files of any subfolder.
    EXPECT_LT(position("/a.sce"), position("/d/A.sce"));
    EXPECT_LT(position("/d/A.sce"), position("/d/b.sce"));  // case-insensitive within a folder
    EXPECT_LT(position("/d/b.sce"), position("/d/c.sce"));
    EXPECT_LT(position("/d/c.sce"), position("/d/b/x.sce"));
}

}  // namespace
}  // namespace camvex
