// SPDX-License-Identifier: GPL-3.0-or-later
// An installed program folder cannot be written: the files the program writes move to the user folder
// $XDG_CONFIG_HOME/camvex, and the next start finds them there.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "ScratchProgramDir.h"
#include "language/Language.h"
#include "log/DebugLog.h"
#include "log/ThreadLog.h"
#include "persisted/Component.h"
#include "persisted/RemanentRegistry.h"
#include "persisted/WindowSettings.h"
#include "startup/kvGeneral.h"

namespace camvex {
namespace {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// A scratch program folder with XDG_CONFIG_HOME pointing at a scratch "home" beside it.
class UserFolder : public test_support::ScratchProgramDir {
protected:
    // The base SetUp runs first, so the scratch program folder and the overrides exist before the
    // config home is set.
    void SetUp() override {
        ScratchProgramDir::SetUp();
        // Saved only when set, so TearDown can tell "unset" apart from "set".
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = saved;
        // A second scratch folder. XDG_CONFIG_HOME points at it, so user files land in scratch
        // space too.
        configHome_.emplace("camvex-home");
        ::setenv("XDG_CONFIG_HOME", configHome_->Path().c_str(), 1);
    }
    void TearDown() override {
        // The language tables are released before the base TearDown shuts the units down.
        ReleaseLanguageTables();
        ScratchProgramDir::TearDown();
        // The writability override is cleared, so later tests see the real check again.
        OverrideProgramDirWritable(std::nullopt);
        if (savedConfigHome_) {
            ::setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        // The config home is removed last, after the environment no longer names it.
        configHome_.reset();
    }
    [[nodiscard]] std::filesystem::path UserDir() const { return configHome_->Path() / "camvex"; }
    // True when the program folder holds no entry other than name, and also when it is empty.
    [[nodiscard]] bool ProgramDirHoldsOnly(const std::filesystem::path& name) const {
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            if (entry.path().filename() != name) return false;
        }
        return true;
    }

    // The application has no name, so the value's path is camvexAVIForm.SourceDirEdit.
    const NamedComponent application_{""};
    const NamedComponent form_{"camvexAVIForm", &application_};
    const NamedComponent edit_{"SourceDirEdit", &form_};

private:
    std::optional<test_support::TempDir> configHome_;
    std::optional<std::string> savedConfigHome_;
};

TEST_F(UserFolder, AReadOnlyProgramFolderKeepsTheSettingsInTheUserFolderAcrossStarts) {
    // Treat the program folder as read-only, whatever its permissions say.
    OverrideProgramDirWritable(false);
    SetProgramArguments({"-Debug", "-ThreadDebug"});
    kvGeneralStartUp();
    kvThreadStartUp();
    WriteRemanentString(edit_, "/rec/");
    DebugLog("written");
    kvThreadShutDown();
    // Shut-down runs in the reverse order of start-up.
    kvGeneralShutDown();

    EXPECT_TRUE(std::filesystem::is_regular_file(UserDir() / "Cfg" / "prog.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(UserDir() / "SkinCurrent"));
    EXPECT_NE(ReadWholeFile(UserDir() / "DebugLog.txt").find("written"), std::string::npos);
    EXPECT_EQ(ThreadLogFileName(), (UserDir() / "prog.ThreadLog").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(UserDir() / "prog.ThreadLog"));
    EXPECT_EQ(GetUserSubDir("Jpg\\Action"), (UserDir() / "Jpg" / "Action").string());
    // Any entry in the program folder other than Skins fails the test.
    EXPECT_TRUE(ProgramDirHoldsOnly("Skins")) << "something was written below the program folder";

    // A second start reads prog.ini from the user folder. "none" is the default, and it would come
    // back if the value were lost.
    kvGeneralStartUp();
    EXPECT_EQ(ReadRemanentString(edit_, "none"), "/rec/");
}

TEST_F(UserFolder, AWritableProgramFolderKeepsTheLayoutBelowIt) {
    // Treat the program folder as writable.
    OverrideProgramDirWritable(true);
    kvGeneralStartUp();
    WriteRemanentString(edit_, "/rec/");
    EXPECT_TRUE(std::filesystem::is_regular_file(Dir() / "Cfg" / "prog.ini"));
    EXPECT_EQ(WindowSettingsFileName(), Dir() / "Cfg" / "camvexAVI.ini");
    // Nothing goes to the user folder, which is never even created.
    EXPECT_FALSE(std::filesystem::exists(UserDir()));
}

// scenetool's start-up and shut-down (no window: no settings file, no skin) create no user folder for
// an installed copy, and nothing below a writable program folder.
TEST_F(UserFolder, AStartWithoutWindowFilesCreatesNothing) {
    // Both writability cases run in one test, each with a full start-up and shut-down.
    for (const bool writable : {false, true}) {
        OverrideProgramDirWritable(writable);
        kvGeneralStartUpWithoutWindowFiles();
        kvThreadStartUp();
        EXPECT_EQ(CfgIniFile(), nullptr);
        EXPECT_TRUE(SkinIniFileName().empty());
        kvThreadShutDown();
        kvGeneralShutDown();
        // Checked after shut-down, so nothing written during shut-down passes either.
        EXPECT_FALSE(std::filesystem::exists(UserDir())) << "writable " << writable;
        EXPECT_TRUE(ProgramDirHoldsOnly("Skins")) << "writable " << writable;
    }
}

TEST_F(UserFolder, TheWindowsSettingsAreFoundInTheUserFolder) {
    OverrideProgramDirWritable(false);
    // Only the name is computed here; nothing is started.
    EXPECT_EQ(WindowSettingsFileName(), UserDir() / "Cfg" / "camvexAVI.ini");
}

TEST_F(UserFolder, ARelativeOrMissingConfigHomeMeansDotConfigInHome) {
    // HOME points at the scratch folder, so the fallback path is predictable.
    const std::string home = Dir().string();
    const char* savedHome = std::getenv("HOME");
    const std::string restoreHome = savedHome != nullptr ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(GetXdgUserDir(), home + "/.config/camvex/");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetXdgUserDir(), home + "/.config/camvex/");
    ::setenv("HOME", restoreHome.c_str(), 1);
}

// Permission bits do not stop root, so the real check runs only for another user.
TEST_F(UserFolder, AFolderWithoutWritePermissionIsNotWritable) {
    // Without an override the real check runs, and a fresh scratch folder passes it.
    EXPECT_TRUE(ProgramDirWritable());
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through permission bits";
    // Only read and execute are left for the owner, so new entries cannot be made.
    std::filesystem::permissions(Dir(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(ProgramDirWritable());
    // GetUserDir follows the failed check and returns the user folder with a trailing '/'.
    EXPECT_EQ(GetUserDir(), UserDir().string() + "/");
}

TEST_F(UserFolder, TheUsersLanguageFileWinsOverTheShippedOneAndExportsGoToTheUserFolder) {
    OverrideProgramDirWritable(false);
    WriteWholeFile(Dir() / "Language" / "german.ini", "[General]\nshipped=1\n");
    WriteWholeFile(Dir() / "Language" / "english.ini", "[General]\n");
    // The user's German.ini differs from the shipped german.ini only in case, yet it replaces that
    // file.
    WriteWholeFile(UserDir() / "Language" / "German.ini", "[General]\nown=1\n");
    CreateLanguageTables();
    auto list = GetLanguageList();
    std::sort(list.begin(), list.end());
    // Two german files give one list entry, in lower case, so the list has one name per language.
    EXPECT_EQ(list, (std::vector<std::string>{"english.ini", "german.ini"}));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // LanguageFileName is indexed by the unsorted list, so the expected file is chosen from
        // GetLanguageList itself, not from the sorted copy.
        const std::string expected = GetLanguageList()[i] == "german.ini"
                                         ? (UserDir() / "Language" / "German.ini").string()
                                         : (Dir() / "Language" / "english.ini").string();
        EXPECT_EQ(LanguageFileName(static_cast<int>(i)), expected);
    }
    // english.ini exists only in the program folder, so it is found there.
    EXPECT_EQ(FindLanguageFile("english.ini"), (Dir() / "Language" / "english.ini").string());
    // With the program folder read-only, the language folder for exports is the user's.
    EXPECT_EQ(GetLanguageDir(), (UserDir() / "Language").string());
}

}  // namespace
}  // namespace camvex
