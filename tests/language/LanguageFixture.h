// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scratch program folder with fresh language tables and a "Language" folder to fill.

#include <filesystem>
#include <string>

#include "../general/ScratchProgramDir.h"
#include "config/IniFile.h"
#include "language/Language.h"

namespace camvex::test_support {

// Builds fresh language tables after the scratch program folder is set up. On tear-down it
// releases the tables and calls InstallLanguageUnit() with no arguments before the folder goes
// away. Its helpers write files into the folder's Language subfolder and read keys back from them.
// They also look a name up in GetLanguageList() to get the index the language calls take.
class LanguageFixture : public ScratchProgramDir {
protected:
    void SetUp() override {
        ScratchProgramDir::SetUp();
        CreateLanguageTables();
    }
    void TearDown() override {
        ReleaseLanguageTables();
        InstallLanguageUnit();
        ScratchProgramDir::TearDown();
    }
    [[nodiscard]] std::filesystem::path LanguageDir() const { return Dir() / "Language"; }
    void WriteLanguageFile(const std::string& name, const std::string& text) const {
        WriteWholeFile(LanguageDir() / name, text);
    }
    [[nodiscard]] std::string Read(const std::string& name, const std::string& section,
                                   const std::string& key) const {
        // "<missing>" is returned when the key is absent, so a test can tell an absent key from
        // one stored with an empty value.
        return IniFile(LanguageDir() / name).ReadString(section, key, "<missing>");
    }
    // The list holds names in lower case, so the caller passes the lower-cased file name. The
    // result is -1 when the name is absent, the same value ActiveLanguageIndex gives when nothing
    // is selected.
    [[nodiscard]] int IndexOf(const std::string& lowerName) const {
        const auto& list = GetLanguageList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == lowerName) return static_cast<int>(i);
        }
        return -1;
    }
};

}  // namespace camvex::test_support
