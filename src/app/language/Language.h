// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language state of the general unit: the language folder and its list of languages, the selected
// language, the table of message texts built at run time, the registry of list properties, the live
// language components of the windows, and the export run's file. User-interface thread only.
//
// InstallLanguageUnit() hands the general unit its start-up and shut-down steps for languages:
// creating and releasing these tables, the "ExportLanguage" run (language.ini deleted, export file
// opened, the user told), the start-up language ("General"/"ActiveLanguage" or the locale's) and the
// merge of the language files at the end of an export run.

#include <functional>
#include <string>
#include <vector>

namespace camvex {

class Translatable;

// A component that translates its window (the window layer's TkvLanguage).
class LanguageComponent {
public:
    virtual ~LanguageComponent() = default;
    // Applies the language at `languageIndex` of the language list to the window.
    virtual void ImportTexts(int languageIndex) = 0;
};

// Hands the general unit the language steps; `announceExport` shows the modal information
// "Export Language kvGeneral" when an export run begins (empty: nothing is shown).
void InstallLanguageUnit(std::function<void()> announceExport = {});

// The folder "Language" below GetUserDir() (created when missing), without a trailing separator; the
// export files are written there.
[[nodiscard]] std::string GetLanguageDir();
// The language files shipped beside the program: GetExeDir() + "Language" (read only; equal to
// GetLanguageDir() in a portable copy).
[[nodiscard]] std::string GetShippedLanguageDir();
// The user's file of that name in GetLanguageDir() when there is one, else the shipped one.
[[nodiscard]] std::string FindLanguageFile(const std::string& fileName);
// The names of the files directly in the language folder and then the shipped one (a name already
// listed is skipped: the user's file wins), lower-cased, in the order the file system
// lists them; built on first use and kept until the tables are released.
[[nodiscard]] const std::vector<std::string>& GetLanguageList();
// The full name of the file behind an entry of the language list (its name as it is on disk).
[[nodiscard]] std::string LanguageFileName(int languageIndex);
// -1 while no language is selected.
[[nodiscard]] int ActiveLanguageIndex();

// Selects the language by name without regard to case, with or without ".ini" ("GERMAN", "german",
// "German.ini"); raises LanguageException "Unknown Language: <name>" when no file has that name.
void SetLanguage(const std::string& languageName);
// Applies the language to the message table and every live language component, then selects it.
// An index outside the list raises camvex::Exception.
void SetLanguageIndex(int languageIndex);
// Applies the selected language again, for messages registered after it was selected (a unit that
// starts later). An unreadable language file leaves the built-in texts, as at the selection itself.
void ReapplyActiveLanguage();

// Registers a message text built at run time; returns its index. In an export run (unless noExport)
// the key goes into section "General" of "language.ini" with its text and of "xxx.ini" with "XXX".
int RegisterMessage(const std::string& key, const std::string& builtInText, bool noExport = false);
// The message's current text; an unknown index raises camvex::Exception.
[[nodiscard]] std::string GetMessageText(int messageIndex);

// Components of className (or a class derived from it) have the list property `propertyName`.
void RegisterListProperty(const std::string& propertyName, const std::string& className);
// The registered list properties the component has, in registration order, without repeats.
[[nodiscard]] std::vector<std::string> ListPropertiesOf(const Translatable& component);

// Live language components, in creation order.
void AddLanguageComponent(LanguageComponent* component);
void RemoveLanguageComponent(LanguageComponent* component);

// Whether an export run has opened "language.ini".
[[nodiscard]] bool LanguageExportRunning();

// End of an export run: "german_new.ini" and "english_new.ini" get every key of "language.ini", with
// the existing translation's text where it has one, else the built-in text.
void MergeLanguageFiles();

// The start-up and shut-down steps, also callable directly (tests, a program without the hooks).
void CreateLanguageTables();
void ReleaseLanguageTables();
void BeginLanguageExport(const std::string& exportFileName);

}  // namespace camvex
