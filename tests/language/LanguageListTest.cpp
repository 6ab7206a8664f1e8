// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>

#include "LanguageFixture.h"
#include "language/LanguageException.h"

namespace camvex {
namespace {

using test_support::LanguageFixture;

// Tests how GetLanguageList builds its list from the Language folder, and how SetLanguage and
// SetLanguageIndex pick an entry or raise. Also tests how RegisterMessage hands out ids and texts,
// with a language applied and during an export run. Each test starts from fresh tables and an
// empty folder given by LanguageFixture.
class LanguageList : public LanguageFixture {};

TEST_F(LanguageList, HoldsEveryFileLowerCasedButNoFolder) {
    WriteLanguageFile("german.ini", "");
    WriteLanguageFile("English.INI", "");
    WriteLanguageFile("notes.txt", "");
    std::filesystem::create_directories(LanguageDir() / "old");
    auto list = GetLanguageList();
    // The list is sorted here, so the check does not depend on the order the folder is read in.
    std::sort(list.begin(), list.end());
    // Every file counts, not only .ini ones, while the "old" folder is left out.
    EXPECT_EQ(list, (std::vector<std::string>{"english.ini", "german.ini", "notes.txt"}));
}

TEST_F(LanguageList, IsBuiltOnceAndKept) {
    WriteLanguageFile("german.ini", "");
    ASSERT_EQ(GetLanguageList().size(), 1u);
    WriteLanguageFile("english.ini", "");
    // The list built by the first call is kept, so a file written afterwards is not picked up
    // until the tables are made again.
    EXPECT_EQ(GetLanguageList().size(), 1u);
}

struct NameCase {
    const char* name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SetLanguageByName : public LanguageFixture, public ::testing::WithParamInterface<NameCase> {};

// Each spelling in the instantiation below, with or without ".ini" and in any case, must select
// german.ini.
TEST_P(SetLanguageByName, SelectsGermanIni) {
    WriteLanguageFile("english.ini", "[General]\n");
    WriteLanguageFile("german.ini", "[General]\n");
    SetLanguage(GetParam().name);
    EXPECT_EQ(ActiveLanguageIndex(), IndexOf("german.ini"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, SetLanguageByName,
                         ::testing::Values(NameCase{"GERMAN"}, NameCase{"german"}, NameCase{"German.ini"},
                                           NameCase{"GERMAN.INI"}));

TEST_F(LanguageList, AnUnknownNameRaisesLanguageExceptionAndSelectsNothing) {
    WriteLanguageFile("german.ini", "");
    try {
        SetLanguage("Klingon");
        FAIL() << "no exception";
    } catch (const LanguageException& error) {
        EXPECT_STREQ(error.what(), "Unknown Language: Klingon");
    }
    // A failed SetLanguage leaves no language selected.
    EXPECT_EQ(ActiveLanguageIndex(), -1);
}

TEST_F(LanguageList, AFileWithUpperCaseLettersIsReadUnderItsRealName) {
    // The list shows "german.ini"; on a case-sensitive file system only "German.ini" exists.
    WriteLanguageFile("German.ini", "[General]\nGREETING=Hallo\n");
    const int greeting = RegisterMessage("GREETING", "Hello");
    SetLanguage("german");
    EXPECT_EQ(GetMessageText(greeting), "Hallo");
}

TEST_F(LanguageList, AnIndexOutsideTheListRaises) {
    WriteLanguageFile("german.ini", "");
    // With one file in the list, index 5 is past the end and -1 is negative; both raise, and
    // nothing gets selected.
    EXPECT_THROW(SetLanguageIndex(5), Exception);
    EXPECT_THROW(SetLanguageIndex(-1), Exception);
    EXPECT_EQ(ActiveLanguageIndex(), -1);
}

class MessageTable : public LanguageFixture {};

TEST_F(MessageTable, AppliedLanguageReplacesTextsOfRegisteredMessagesOnly) {
    WriteLanguageFile("german.ini", "[General]\nFSELECTDIR_MSG_DIRCREATEASK=existiert nicht. Anlegen?\n");
    const int ask = RegisterMessage("FSELECTDIR_MSG_DIRCREATEASK", "does not exist. Create it?");
    const int failed = RegisterMessage("FSELECTDIR_MSG_CREATEDIRFAILED", "Create failed");
    // Ids are handed out in registration order, starting at 0.
    EXPECT_EQ(ask, 0);
    EXPECT_EQ(failed, 1);
    SetLanguage("german");
    EXPECT_EQ(GetMessageText(ask), "existiert nicht. Anlegen?");
    // german.ini has no key for this message, so it keeps its built-in text.
    EXPECT_EQ(GetMessageText(failed), "Create failed");
    // Registered after the language was applied: keeps its built-in text.
    const int late = RegisterMessage("LATE", "late");
    EXPECT_EQ(GetMessageText(late), "late");
    // Only ids 0 to 2 exist at this point, so 7 raises.
    EXPECT_THROW((void)GetMessageText(7), Exception);
}

TEST_F(MessageTable, AnExportRunWritesTheKeyIntoBothFilesUnlessTold) {
    BeginLanguageExport(GetLanguageDir() + "/language.ini");
    ASSERT_TRUE(LanguageExportRunning());
    (void)RegisterMessage("FSELECTDIR_MSG_CREATEDIRFAILED", "Create failed");
    (void)RegisterMessage("HIDDEN", "not for translators", /*noExport=*/true);
    // During an export run, registering a message writes its built-in text to language.ini and
    // "XXX" to xxx.ini. With noExport set, it is written to neither.
    EXPECT_EQ(Read("language.ini", "General", "FSELECTDIR_MSG_CREATEDIRFAILED"), "Create failed");
    EXPECT_EQ(Read("xxx.ini", "General", "FSELECTDIR_MSG_CREATEDIRFAILED"), "XXX");
    EXPECT_EQ(Read("language.ini", "General", "HIDDEN"), "<missing>");
}

}  // namespace
}  // namespace camvex
