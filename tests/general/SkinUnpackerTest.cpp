// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinUnpacker.h"

#include <gtest/gtest.h>

#include "FailureText.h"
#include "ScratchProgramDir.h"
#include "TestZip.h"
#include "base/Errors.h"

namespace camvex {
namespace {

using test_support::ReadWholeFile;
using test_support::WriteZip;

// Each pair is an entry name and whether it is accepted. Backslashes count as separators, and ".."
// is refused only as a whole segment ("a..b" passes). Absolute names, drive-letter names, the
// empty name and "./", which names no file, are all refused.
TEST(SkinArchiveEntryName, StaysBelowTheSkinFolder) {
    const std::pair<const char*, bool> cases[] = {{"skin.ini", true},
                                                  {"pics/button.bmp", true},
                                                  {"pics\\button.bmp", true},
                                                  {"./skin.ini", true},
                                                  {"a..b/c", true},
                                                  {"../evil", false},
                                                  {"pics/../../evil", false},
                                                  {"pics\\..\\..\\evil", false},
                                                  {"..", false},
                                                  {"/etc/evil", false},
                                                  {"\\evil", false},
                                                  {"C:evil", false},
                                                  {"c:\\evil", false},
                                                  {"", false},
                                                  {"./", false}};
    // The name is streamed so that a failing case shows which entry it was.
    for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafeArchiveEntryName(name), safe) << name;
}

using SkinUnpacking = test_support::ScratchProgramDir;

TEST_F(SkinUnpacking, ExtractsFoldersAndFiles) {
    const auto archive = Dir() / "Skins" / "WinAqua.zip";
    // "pics/" is a folder entry, so four entries hold three files. "b\\c.bmp" checks that a
    // backslash becomes a subfolder.
    WriteZip(archive, {{"skin.ini", "[Skin]\n"}, {"pics/", ""}, {"pics/a.bmp", "AAAA"}, {"b\\c.bmp", "BB"}});
    const auto result = UnpackSkinArchive(archive.string(), (Dir() / "SkinCurrent").string());
    // Folder entries are not counted in filesWritten.
    EXPECT_EQ(result.filesWritten, 3u);
    EXPECT_EQ(result.entriesRefused, 0u);
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "skin.ini"), "[Skin]\n");
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "pics" / "a.bmp"), "AAAA");
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "b" / "c.bmp"), "BB");
}

TEST_F(SkinUnpacking, RefusesEntriesThatWouldLeaveTheSkinFolder) {
    const auto archive = Dir() / "Skins" / "WinAqua.zip";
    // The absolute entry name points inside the scratch folder, so a file written there would
    // still be found by the count below.
    const auto outside = Dir() / "outside";  // for the absolute entry name
    // Four names leave the destination, through "..", a backslashed "..", or an absolute path.
    // Only good.bmp stays inside it.
    WriteZip(archive, {{"../outside/evil1", "x"},
                       {"pics/../../outside/evil2", "x"},
                       {(outside / "evil3").string(), "x"},
                       {"..\\outside\\evil4", "x"},
                       {"good.bmp", "ok"}});
    const auto destination = Dir() / "SkinCurrent";
    const auto result = UnpackSkinArchive(archive.string(), destination.string());
    // A refused entry is counted and skipped, and unpacking goes on with the next one.
    EXPECT_EQ(result.entriesRefused, 4u);
    EXPECT_EQ(result.filesWritten, 1u);
    EXPECT_EQ(ReadWholeFile(destination / "good.bmp"), "ok");
    // The only files in the scratch folder: the archive and the one good entry.
    std::size_t files = 0;
    // Counting every regular file in the whole scratch tree catches a file written anywhere, not
    // just at the expected paths.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u);
}

// A missing archive gives an empty result instead of an exception.
TEST_F(SkinUnpacking, AMissingArchiveIsSilent) {
    const auto result = UnpackSkinArchive((Dir() / "none.zip").string(), (Dir() / "SkinCurrent").string());
    EXPECT_EQ(result.filesWritten, 0u);
}

TEST_F(SkinUnpacking, ABrokenArchiveRaises) {
    // The file begins like a zip archive but holds no valid one.
    test_support::WriteWholeFile(Dir() / "broken.zip", "PK\x03\x04 not really a zip");
    // The expected text names the function and the archive path.
    EXPECT_EQ(test_support::FailureText<Exception>([&] {
                  UnpackSkinArchive((Dir() / "broken.zip").string(), (Dir() / "SkinCurrent").string());
              }),
              "UnpackSkinArchive: " + (Dir() / "broken.zip").string() + " is not a readable zip archive");
}

// The same archive is run against three limits one at a time: bytes per entry, total bytes, and
// number of entries.
TEST_F(SkinUnpacking, LimitsBoundWhatAnArchiveMayUnpack) {
    const auto archive = Dir() / "bomb.zip";
    WriteZip(archive, {{"small.bmp", "s"}, {"big.bmp", std::string(100000, 'z')}, {"skin.ini", "i"}});
    const auto destination = Dir() / "SkinCurrent";

    SkinUnpackLimits entryLimit;
    // big.bmp holds 100000 bytes, more than 1000, so only it is refused. small.bmp and skin.ini
    // are still written.
    entryLimit.maxEntryBytes = 1000;
    const auto result = UnpackSkinArchive(archive.string(), destination.string(), entryLimit);
    EXPECT_EQ(result.filesWritten, 2u);
    EXPECT_EQ(result.entriesRefused, 1u);
    EXPECT_FALSE(std::filesystem::exists(destination / "big.bmp"));

    // Removing the destination keeps the files of the first run from affecting the next checks.
    std::filesystem::remove_all(destination);
    SkinUnpackLimits totalLimit;
    // 1 byte for small.bmp plus 100000 for big.bmp passes 1000 at the second entry. Unlike the
    // per-entry limit, this one fails the whole archive with an exception.
    totalLimit.maxTotalBytes = 1000;
    EXPECT_EQ(test_support::FailureText<Exception>(
                  [&] { UnpackSkinArchive(archive.string(), destination.string(), totalLimit); }),
              "UnpackSkinArchive: " + archive.string() + " unpacks to more than the size limit");
    // skin.ini comes last, so an unpacking cut short leaves no skin that looks complete.
    EXPECT_FALSE(std::filesystem::exists(destination / "skin.ini"));

    SkinUnpackLimits entryCount;
    // Three entries against a limit of 2 fail the archive as a whole.
    entryCount.maxEntries = 2;
    EXPECT_EQ(test_support::FailureText<Exception>(
                  [&] { UnpackSkinArchive(archive.string(), destination.string(), entryCount); }),
              "UnpackSkinArchive: " + archive.string() + " holds too many entries");
}

// An archive that breaks a limit part-way (a zip bomb) leaves nothing of itself behind: otherwise
// what it unpacked before stays on the disk, and is unpacked again at every start.
TEST_F(SkinUnpacking, AFailedUnpackLeavesNoFile) {
    const auto archive = Dir() / "bomb.zip";
    // Each 600-byte entry fits under 1000 on its own, but together they make 1200. So a.bmp is
    // already written when the limit breaks on pics/b.bmp.
    WriteZip(archive,
             {{"a.bmp", std::string(600, 'a')}, {"pics/b.bmp", std::string(600, 'b')}, {"skin.ini", "i"}});
    const auto destination = Dir() / "SkinCurrent";
    SkinUnpackLimits limits;
    limits.maxTotalBytes = 1000;
    EXPECT_THROW(UnpackSkinArchive(archive.string(), destination.string(), limits), Exception);
    std::size_t files = 0;
    // The iterator needs the destination to exist, so the folder may stay, but it must hold no
    // file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace camvex
