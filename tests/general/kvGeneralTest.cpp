// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/kvGeneral.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ScratchProgramDir.h"
#include "TestZip.h"
#include "base/Errors.h"
#include "persisted/RemanentRegistry.h"

namespace camvex {
namespace {

using test_support::ReadLines;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// The components form a chain of parents. The application's empty name adds nothing to a key, so
// keys are the dotted names from the form down, e.g. camvexAVIForm.FrameRateValue.ScrollBar for
// slider_.
class GeneralUnit : public test_support::ScratchProgramDir {
protected:
    const NamedComponent application_{""};
    const NamedComponent form_{"camvexAVIForm", &application_};
    const NamedComponent preview_{"PreviewCheckBox", &form_};
    const NamedComponent value_{"FrameRateValue", &form_};
    const NamedComponent slider_{"ScrollBar", &value_};
    const NamedComponent edit_{"SourceDirEdit", &form_};

    // The file the started unit opens, as the tests confirm through CfgIniFile()->FileName().
    [[nodiscard]] std::filesystem::path CfgFile() const { return Dir() / "Cfg" / "prog.ini"; }

    // Outside a running unit, every one of the six typed reads and writes throws the same error
    // naming the missing configuration file, and the accessor returns null.
    void ExpectAccessorsRefused() {
        const auto expectNil = [](const auto& access) {
            try {
                access();
                // Reached only when the access returned normally, so a silent success is reported
                // as a failure.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message(), "kvGeneral.CfgIniFile=nil");
            }
        };
        expectNil([&] { WriteRemanentBool(preview_, true); });
        expectNil([&] { (void)ReadRemanentBool(preview_, true); });
        expectNil([&] { WriteRemanentInteger(slider_, 1); });
        expectNil([&] { (void)ReadRemanentInteger(slider_, 1); });
        expectNil([&] { WriteRemanentString(edit_, "x"); });
        expectNil([&] { (void)ReadRemanentString(edit_, "x"); });
        EXPECT_EQ(CfgIniFile(), nullptr);
    }
};

// Refusal holds both before the first start-up and after a shut-down. Because no access got
// through, the file must never have been created.
TEST_F(GeneralUnit, TypedAccessNeedsTheRunningUnit) {
    ExpectAccessorsRefused();
    kvGeneralStartUp();
    kvGeneralShutDown();
    ExpectAccessorsRefused();
    EXPECT_FALSE(std::filesystem::exists(CfgFile())) << "a refused access touched the file";
}

// Start-up creates the Cfg and SkinCurrent folders but no file. Reads on the missing file return
// the defaults passed in and still create nothing.
TEST_F(GeneralUnit, FirstRunCreatesTheFoldersButNoFileUntilAValueIsWritten) {
    kvGeneralStartUp();
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "Cfg"));
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "SkinCurrent"));
    ASSERT_NE(CfgIniFile(), nullptr);
    EXPECT_EQ(CfgIniFile()->FileName(), CfgFile());
    EXPECT_FALSE(std::filesystem::exists(CfgFile()));
    EXPECT_TRUE(ReadRemanentBool(preview_, true));
    EXPECT_EQ(ReadRemanentInteger(slider_, 10), 10);
    EXPECT_EQ(ReadRemanentString(edit_, "none"), "none");
    EXPECT_FALSE(std::filesystem::exists(CfgFile()));
}

TEST_F(GeneralUnit, ValuesAreKeyedByComponentPathInTheirTypesSection) {
    kvGeneralStartUp();
    WriteRemanentBool(preview_, false);
    WriteRemanentInteger(slider_, 25);
    WriteRemanentString(edit_, "/rec/");
    // Each type gets its own section, booleans are stored as 0 or 1, and sections are separated by
    // two blank lines.
    EXPECT_EQ(ReadWholeFile(CfgFile()),
              "[Boolean]\ncamvexAVIForm.PreviewCheckBox=0\n\n\n"
              "[Integer]\ncamvexAVIForm.FrameRateValue.ScrollBar=25\n\n\n"
              "[String]\ncamvexAVIForm.SourceDirEdit=/rec/\n");
    // Two instances of one form share their keys.
    const NamedComponent secondForm("camvexAVIForm", &application_);
    const NamedComponent secondPreview("PreviewCheckBox", &secondForm);
    // A second form object with the same name and parent reads the value the first one wrote.
    EXPECT_FALSE(ReadRemanentBool(secondPreview, true));
    // Section and key names in other letter cases still match. A stored 2 reads as true, and 0x1F
    // reads as 31.
    WriteWholeFile(CfgFile(),
                   "[boolean]\nCAMVEXAVIFORM.PREVIEWCHECKBOX=2\n[Integer]\n"
                   "camvexAVIForm.FrameRateValue.ScrollBar=0x1F\n");
    EXPECT_TRUE(ReadRemanentBool(preview_, false));
    EXPECT_EQ(ReadRemanentInteger(slider_, 10), 31);
}

// A second start-up keeps the same configuration object and creates no tables again. A second
// shut-down releases nothing more, so each hook runs once.
TEST_F(GeneralUnit, StartUpAndShutDownHappenOnceEach) {
    int created = 0;
    int released = 0;
    LanguageHooks hooks;
    hooks.createTables = [&] { ++created; };
    hooks.releaseTables = [&] { ++released; };
    SetLanguageHooks(hooks);
    kvGeneralStartUp();
    IniFile* first = CfgIniFile();
    kvGeneralStartUp();
    EXPECT_EQ(CfgIniFile(), first);
    kvGeneralShutDown();
    kvGeneralShutDown();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(released, 1);
}

// The /debug switch turns debug mode on and leaves exactly one START line and one STOP line in the
// log. Only the line endings are compared, because the test does not fix the prefix.
TEST_F(GeneralUnit, DebugRunsLogStartAndStopAndKeepTheLog) {
    SetProgramArguments({"/debug"});
    kvGeneralStartUp();
    EXPECT_TRUE(DebugMode());
    kvGeneralShutDown();
    const auto lines = ReadLines(Dir() / "DebugLog.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" -> *********** START *************")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" -> *********** STOP *************")) << lines[1];
}

TEST_F(GeneralUnit, ARunWithoutDebugDeletesTheLog) {
    WriteWholeFile(Dir() / "DebugLog.txt", "history\n");
    // Only an argument that begins with a switch character counts; plain Debug leaves debug mode
    // off.
    SetProgramArguments({"Debug"});  // no switch character: not the switch
    kvGeneralStartUp();
    EXPECT_FALSE(DebugMode());
    // While the unit runs, the old log stays untouched; it is deleted only at shut-down.
    EXPECT_EQ(ReadWholeFile(Dir() / "DebugLog.txt"), "history\n");
    kvGeneralShutDown();
    EXPECT_FALSE(std::filesystem::exists(Dir() / "DebugLog.txt"));
}

TEST_F(GeneralUnit, TheStoredLanguageOrTheLocalesIsSelected) {
    struct Case {
        const char* stored;  // nullptr: no key
        const char* lang;
        const char* expected;
    };
    // A stored non-empty name wins over LANG. Without one, a LANG whose language part is exactly
    // de selects GERMAN, with or without region and encoding. dek_XX shows that a mere prefix does
    // not count. An empty stored value behaves like no key, and everything else selects ENGLISH.
    const Case cases[] = {{"English.ini", "de_DE.UTF-8", "English.ini"},
                          {nullptr, "de_DE.UTF-8", "GERMAN"},
                          {nullptr, "de", "GERMAN"},
                          {nullptr, "en_US.UTF-8", "ENGLISH"},
                          {nullptr, "dek_XX", "ENGLISH"},
                          {"", "C", "ENGLISH"}};
    std::string selected;
    LanguageHooks hooks;
    hooks.setLanguage = [&](const std::string& name) { selected = name; };
    SetLanguageHooks(hooks);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        ::setenv("LANG", c.lang, 1);
        // The file is empty when a row stores nothing, so the previous row's key cannot carry
        // over.
        WriteWholeFile(CfgFile(),
                       c.stored ? std::string("[General]\nActiveLanguage=") + c.stored + "\n" : "");
        selected.clear();
        kvGeneralStartUp();
        kvGeneralShutDown();
        EXPECT_EQ(selected, c.expected) << (c.stored ? c.stored : "(none)") << " " << c.lang;
    }
}

// An exception thrown by the language hook does not escape start-up, and the configuration is
// still opened.
TEST_F(GeneralUnit, AFailingLanguageSelectionIsDiscarded) {
    LanguageHooks hooks;
    hooks.setLanguage = [](const std::string&) { throw Exception("no language file"); };
    SetLanguageHooks(hooks);
    EXPECT_NO_THROW(kvGeneralStartUp());
    EXPECT_NE(CfgIniFile(), nullptr);
}

TEST_F(GeneralUnit, AnExportRunStartsAFreshExportFileSelectsNoLanguageAndMergesAtTheEnd) {
    const auto exportFile = Dir() / "Language" / "language.ini";
    WriteWholeFile(exportFile, "stale");
    std::vector<std::string> calls;
    LanguageHooks hooks;
    hooks.beginExport = [&](const std::string& fileName) {
        calls.push_back("export " + fileName + (std::filesystem::exists(fileName) ? " exists" : " fresh"));
    };
    hooks.setLanguage = [&](const std::string& name) { calls.push_back("select " + name); };
    hooks.releaseTables = [&] { calls.push_back("release"); };
    hooks.mergeLanguageFiles = [&] { calls.push_back("merge"); };
    SetLanguageHooks(hooks);
    SetProgramArguments({"-exportlanguage"});
    kvGeneralStartUp();
    kvGeneralShutDown();
    // In an export run, the stale export file is gone before beginExport sees it, and no language
    // is ever selected. At shut-down, releaseTables comes before mergeLanguageFiles.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"export " + exportFile.string() + " fresh", "release", "merge"}));
}

// The skin archive is unpacked into SkinCurrent while skin.ini is missing there.
TEST_F(GeneralUnit, TheDefaultSkinIsUnpackedOnlyWhenItsDescriptionIsMissing) {
    test_support::WriteZip(Dir() / "Skins" / "WinAqua.zip", {{"skin.ini", "[Skin]\n"}, {"p.bmp", "1"}});
    kvGeneralStartUp();
    EXPECT_EQ(SkinIniFileName(), (Dir() / "SkinCurrent" / "skin.ini").string());
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "p.bmp"), "1");
    kvGeneralShutDown();

    WriteWholeFile(Dir() / "SkinCurrent" / "p.bmp", "changed");
    kvGeneralStartUp();
    kvGeneralShutDown();
    // With skin.ini present, a second start leaves every unpacked file as it is.
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "p.bmp"), "changed") << "unpacked a second time";

    std::filesystem::remove(Dir() / "SkinCurrent" / "skin.ini");
    kvGeneralStartUp();
    // Removing skin.ini brings the unpacking back, which overwrites the changed file.
    EXPECT_EQ(ReadWholeFile(Dir() / "SkinCurrent" / "p.bmp"), "1");
    EXPECT_TRUE(std::filesystem::exists(SkinIniFileName()));
}

TEST_F(GeneralUnit, AMissingOrBrokenSkinArchiveDoesNotStopTheStart) {
    kvGeneralStartUp();
    kvGeneralShutDown();
    // With no archive at all, start-up leaves SkinCurrent empty.
    EXPECT_TRUE(std::filesystem::is_empty(Dir() / "SkinCurrent"));
    WriteWholeFile(Dir() / "Skins" / "WinAqua.zip", "not a zip");
    // An archive that is no zip neither throws nor produces skin.ini.
    EXPECT_NO_THROW(kvGeneralStartUp());
    EXPECT_FALSE(std::filesystem::exists(SkinIniFileName()));
}

TEST_F(GeneralUnit, TheShutDownForgetsThePersistedControls) {
    struct Control : RemanentControl {
        int restored = 0;
        void RestoreRemanentValue() override { ++restored; }
    };
    Control first;
    Control second;
    kvGeneralStartUp();
    EXPECT_TRUE(RegisterRemanent(&first));
    // A duplicate registration is refused and does not add a second restore for the same control.
    EXPECT_FALSE(RegisterRemanent(&first));
    EXPECT_TRUE(RegisterRemanent(&second));
    RestoreRemanentValues();
    EXPECT_TRUE(UnregisterRemanent(&second));
    EXPECT_FALSE(UnregisterRemanent(&second));
    RestoreRemanentValues();
    // first was restored by both calls and second only by the call made before it was
    // unregistered.
    EXPECT_EQ(first.restored, 2);
    EXPECT_EQ(second.restored, 1);
    kvGeneralShutDown();
    // After shut-down the registry is empty, so this restore reaches no control.
    RestoreRemanentValues();
    EXPECT_EQ(first.restored, 2);
}

}  // namespace
}  // namespace camvex
