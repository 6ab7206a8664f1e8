// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The general unit of the application framework: the configuration file and the typed access through
// which persisted controls keep their values in it, the debug switch, and the start-up and shut-down
// every program runs around its windows (or, for scenetool, around its command), after
// SetProgramArguments.
//
// The language unit sits above this one, so it takes part through hooks instead of being called by
// name. A language or skin that cannot be loaded never stops a start-up: the windows keep their
// built-in texts and the toolkit's look. An export run ("ExportLanguage") selects no language, so
// the export holds the built-in texts. Start-up and shut-down each happen once: a second start-up
// while running, or a shut-down while not running, does nothing.

#include <cstdint>
#include <functional>
#include <string>

#include "config/IniFile.h"
#include "persisted/Component.h"

namespace camvex {

// What the language unit contributes to the start-up and shut-down; an empty hook is skipped.
struct LanguageHooks {
    // Creates the message table, the language lists and the list-property registry.
    std::function<void()> createTables;
    // Opens the export file (already deleted) and tells the user that an export run begins.
    std::function<void(const std::string& exportFileName)> beginExport;
    // Makes the named language active ("english", "English.ini", "GERMAN"); may raise.
    std::function<void(const std::string& languageName)> setLanguage;
    // Releases the tables and the export file.
    std::function<void()> releaseTables;
    // Merges the language files at the end of an export run.
    std::function<void()> mergeLanguageFiles;
};

// Installs the hooks; called by the language unit before the start-up runs.
void SetLanguageHooks(LanguageHooks hooks);

void kvGeneralStartUp();
// The start-up of a program without windows (scenetool): no configuration file (CfgIniFile stays
// nullptr, no "Cfg" folder), the language from the locale only, and no skin. Its reading commands
// then leave the program folder as they found it.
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
