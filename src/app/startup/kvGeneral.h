// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The general unit of the application framework: the configuration file and the typed access through
// which persisted controls keep their values in it, the debug switch, and the start-up and shut-down
// steps every program runs around its windows (or, for scenetool, around its command).
//
// Start-up (kvGeneralStartUp), after SetProgramArguments:
//   1. "Debug" turns DebugMode on.   2. The debug log's START line.
//   3. The persisted-control registry starts empty.   4. The language unit creates its tables (hook).
//   5. CfgIniFile is opened on GetCfgFileName().
//   6. With "ExportLanguage": "Language/language.ini" is deleted and handed to the language unit (hook);
//      no language is selected then.
//   7. Otherwise "General"/"ActiveLanguage" (or, when empty, "GERMAN"/"ENGLISH" from the user's locale)
//      goes to the language unit (hook); any failure there is discarded.
//   8. SkinIniFileName is set; without it the default skin "Skins/WinAqua.zip" is unpacked into
//      "SkinCurrent"; any failure there is discarded.
// Shut-down (kvGeneralShutDown): 1. CfgIniFile, the language tables (hook) and the registry are
//   released. 2. With "ExportLanguage" the language files are merged (hook). 3. The STOP line.
//   4. Without "Debug" the debug log is deleted.
// Each happens once: a second start-up while running, or a shut-down while not running, does nothing.

#include <cstdint>
#include <functional>
#include <string>

#include "config/IniFile.h"
#include "persisted/Component.h"

namespace camvex {

// What the language unit contributes to the start-up and shut-down; an empty hook is skipped.
struct LanguageHooks {
    // Step 4: create the message table, the language lists and the list-property registry.
    std::function<void()> createTables;
    // Step 6: open the export file (already deleted) and tell the user that an export run begins.
    std::function<void(const std::string& exportFileName)> beginExport;
    // Step 7: make the named language active ("english", "English.ini", "GERMAN"); may raise.
    std::function<void(const std::string& languageName)> setLanguage;
    // Shut-down step 1: release the tables and the export file.
    std::function<void()> releaseTables;
    // Shut-down step 2, after an export run.
    std::function<void()> mergeLanguageFiles;
};

// Installs the hooks; called by the language unit before the start-up runs.
void SetLanguageHooks(LanguageHooks hooks);

void kvGeneralStartUp();
// The start-up of a program without windows (scenetool): steps 1 to 4 and 6 as above, but no
// configuration file (CfgIniFile stays nullptr, no "Cfg" folder), the language from the locale only,
// and no skin. Its reading commands then leave the program folder as they found it.
void kvGeneralStartUpWithoutWindowFiles();
void kvGeneralShutDown();

// The configuration file; nullptr before the start-up and after the shut-down.
[[nodiscard]] IniFile* CfgIniFile();
// Full name of "skin.ini" in "SkinCurrent"; the window loads the skin from it when the file exists.
[[nodiscard]] std::string SkinIniFileName();
// "GERMAN" when the user's locale (LC_ALL, LC_MESSAGES or LANG, the first one set) is German, else
// "ENGLISH".
[[nodiscard]] std::string DefaultLanguageName();

// The persisted values, keyed by GetComponentPath(component) in the sections "Boolean", "Integer" and
// "String". Without CfgIniFile each raises camvex::Exception "kvGeneral.CfgIniFile=nil" and touches
// nothing; a refused write raises "nach <file> kann nicht geschrieben werden".
void WriteRemanentBool(const Component& component, bool value);
[[nodiscard]] bool ReadRemanentBool(const Component& component, bool defaultValue);
void WriteRemanentInteger(const Component& component, std::int32_t value);
[[nodiscard]] std::int32_t ReadRemanentInteger(const Component& component, std::int32_t defaultValue);
void WriteRemanentString(const Component& component, const std::string& text);
[[nodiscard]] std::string ReadRemanentString(const Component& component, const std::string& defaultValue);

}  // namespace camvex
