// SPDX-License-Identifier: GPL-3.0-or-later
// The language steps of the general unit's start-up and shut-down, and the merge at the end of an
// export run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "LanguageFixture.h"
#include "base/CommandLine.h"
#include "startup/kvGeneral.h"

namespace camvex {
namespace {

// Tests the language steps that kvGeneralStartUp and kvGeneralShutDown run, and MergeLanguageFiles
// on its own. SetUp installs the language unit with a callback that counts announcements. It also
// clears the locale variables so that each case sees only the LANG value it sets itself, and
// TearDown puts the saved values back. The helpers write the stored ActiveLanguage setting and
// read back the name of the selected list entry.
class LanguageUnit : public test_support::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        InstallLanguageUnit([this] { ++announcements_; });
        // LC_ALL, LC_MESSAGES and LANG are saved and then unset.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(variable)) saved_.emplace_back(variable, value);
            ::unsetenv(variable);
        }
    }
    void TearDown() override {
        // Everything is unset first and only the saved values are set again. A variable that was
        // absent before the test is therefore absent after it, even if a case set LANG.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(variable);
        for (const auto& [variable, value] : saved_) ::setenv(variable.c_str(), value.c_str(), 1);
        LanguageFixture::TearDown();
    }
    void WriteActiveLanguage(const std::string& name) const {
        // Overwrites the whole of Cfg/prog.ini with just the General/ActiveLanguage entry.
        test_support::WriteWholeFile(Dir() / "Cfg" / "prog.ini", "[General]\nActiveLanguage=" + name + "\n");
    }
    [[nodiscard]] int ActiveName(std::string& name) const {
        const int index = ActiveLanguageIndex();
        // An index of -1 gives an empty name, which matches the "" used by cases that select
        // nothing.
        name = index < 0 ? "" : GetLanguageList()[static_cast<std::size_t>(index)];
        return index;
    }

    int announcements_ = 0;
    std::vector<std::pair<std::string, std::string>> saved_;
};

struct ActiveLanguageCase {
    const char* stored;
    const char* locale;
    const char* selected;  // "" for none
};
void PrintTo(const ActiveLanguageCase& c, std::ostream* os) {
    *os << "stored '" << c.stored << "' locale '" << c.locale << "'";
}

class StartUpLanguage : public LanguageUnit, public ::testing::WithParamInterface<ActiveLanguageCase> {};

TEST_P(StartUpLanguage, SelectsTheStoredOrTheLocalesLanguageSilently) {
    WriteLanguageFile("german.ini", "[General]\n");
    WriteLanguageFile("english.ini", "[General]\n");
    if (*GetParam().stored != '\0') WriteActiveLanguage(GetParam().stored);
    if (*GetParam().locale != '\0') ::setenv("LANG", GetParam().locale, 1);
    kvGeneralStartUp();
    std::string name;
    (void)ActiveName(name);
    EXPECT_EQ(name, GetParam().selected);
    // Selecting a language at start-up never calls the announcement callback.
    EXPECT_EQ(announcements_, 0);
}

// The stored name wins over the locale (english with a de_DE locale), and it is matched in any
// spelling. An unknown stored name selects nothing, even with a German locale. With nothing
// stored, de_AT selects german.ini, while a French locale and an empty locale both fall to
// english.ini.
INSTANTIATE_TEST_SUITE_P(Cases, StartUpLanguage,
                         ::testing::Values(ActiveLanguageCase{"english", "de_DE.UTF-8", "english.ini"},
                                           ActiveLanguageCase{"English.ini", "", "english.ini"},
                                           ActiveLanguageCase{"ENGLISH", "", "english.ini"},
                                           ActiveLanguageCase{"Klingon", "de_DE.UTF-8", ""},
                                           ActiveLanguageCase{"", "de_AT.UTF-8", "german.ini"},
                                           ActiveLanguageCase{"", "fr_FR.UTF-8", "english.ini"},
                                           ActiveLanguageCase{"", "", "english.ini"}));

TEST_F(LanguageUnit, AnExportRunDeletesLanguageIniAnnouncesItselfAndSelectsNoLanguage) {
    WriteLanguageFile("german.ini", "[General]\n");
    WriteLanguageFile("language.ini", "[Old]\nStale=1\n");
    WriteActiveLanguage("german");
    // The -ExportLanguage switch turns start-up into an export run.
    SetProgramArguments({"-ExportLanguage"});
    kvGeneralStartUp();
    EXPECT_EQ(announcements_, 1);
    EXPECT_EQ(ActiveLanguageIndex(), -1);
    EXPECT_TRUE(LanguageExportRunning());
    // The old language.ini is deleted at start-up, so the merge at shut-down starts only from keys
    // exported in this run.
    EXPECT_FALSE(std::filesystem::exists(LanguageDir() / "language.ini"));
    (void)RegisterMessage("FSELECTDIR_MSG_DIRCREATEASK", "does not exist. Create it?");
    kvGeneralShutDown();
    // Only german.ini exists, yet both german_new.ini and english_new.ini are written. The file
    // without a translation takes the built-in text.
    EXPECT_EQ(Read("language.ini", "Old", "Stale"), "<missing>");
    EXPECT_EQ(Read("german_new.ini", "General", "FSELECTDIR_MSG_DIRCREATEASK"), "does not exist. Create it?");
    EXPECT_EQ(Read("english_new.ini", "General", "FSELECTDIR_MSG_DIRCREATEASK"),
              "does not exist. Create it?");
}

TEST_F(LanguageUnit, WithoutTheSwitchNothingIsMergedAtShutDown) {
    WriteLanguageFile("language.ini", "[General]\nA=a\n");
    kvGeneralStartUp();
    kvGeneralShutDown();
    // Without the switch, shut-down does not merge even though language.ini exists.
    EXPECT_FALSE(std::filesystem::exists(LanguageDir() / "german_new.ini"));
}

TEST_F(LanguageUnit, MergeTakesEveryExportedKeyWithTheTranslationOrTheBuiltInText) {
    WriteLanguageFile("language.ini",
                      "[General]\nASK=does not exist. Create it?\nFAILED=Create failed\n"
                      "[TForm]\nTForm.Preview.Caption=Preview\n"
                      "[TForm.Mode.Items]\n1=Two\n0=One\n");
    WriteLanguageFile("german.ini",
                      "[General]\nASK=existiert nicht. Anlegen?\n[TForm]\nTForm.Preview.Caption=Vorschau\n"
                      "Obsolete=weg\n");
    WriteLanguageFile("german_new.ini", "[Stale]\nX=1\n");
    // The merge rebuilds german_new.ini from language.ini: the "[Stale]" section is gone, and
    // sections and keys follow language.ini's order ("1" before "0"). A key takes german.ini's
    // text where one exists and language.ini's text otherwise. Keys found only in german.ini, such
    // as Obsolete, are dropped.
    MergeLanguageFiles();
    const IniDocument german = IniFile(LanguageDir() / "german_new.ini").Load();
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(german.SectionNames(), (std::vector<std::string>{"General", "TForm", "TForm.Mode.Items"}));
    EXPECT_EQ(german.SectionEntries("General"),
              (Entries{{"ASK", "existiert nicht. Anlegen?"}, {"FAILED", "Create failed"}}));
    EXPECT_EQ(german.SectionEntries("TForm"), (Entries{{"TForm.Preview.Caption", "Vorschau"}}));
    EXPECT_EQ(german.SectionEntries("TForm.Mode.Items"), (Entries{{"1", "Two"}, {"0", "One"}}));
    // No english.ini: the built-in texts.
    EXPECT_EQ(Read("english_new.ini", "General", "ASK"), "does not exist. Create it?");
}

}  // namespace
}  // namespace camvex
