// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Language.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/Errors.h"
#include "base/Paths.h"
#include "config/IniFile.h"
#include "language/LanguageException.h"
#include "language/LanguageFile.h"
#include "language/Translatable.h"
#include "startup/kvGeneral.h"

namespace camvex {
namespace {

struct LanguageEntry {
    std::string lowerName;  // what the list shows and names are compared with
    std::string fileName;   // as on disk: a case-sensitive file system needs the real name
    std::string folder;     // the user's language folder or the shipped one, ending with the separator
};

struct ListProperty {
    std::string propertyName;
    std::string className;
};

struct LanguageState {
    bool listBuilt = false;
    std::vector<LanguageEntry> languages;
    std::vector<std::string> languageNames;
    // -1 until a SetLanguageIndex call completes, and -1 again after ReleaseLanguageTables.
    int activeLanguageIndex = -1;
    std::vector<std::string> messageKeys;
    std::vector<std::string> messageTexts;
    std::vector<ListProperty> listProperties;
    // Components add and remove themselves here; ReleaseLanguageTables leaves this list as it is.
    std::vector<LanguageComponent*> components;
    // Set only between BeginLanguageExport and ReleaseLanguageTables; LanguageExportRunning and
    // RegisterMessage test it.
    std::unique_ptr<IniFile> exportFile;
    std::function<void()> announceExport;
};

// A function-local static is built on first call, so the state exists whatever order other units
// are initialised in.
LanguageState& LanguageStore() {
    static LanguageState state;
    return state;
}

// Each char is cast to unsigned char before std::tolower, because std::tolower does not accept
// negative values, which bytes above 0x7F would otherwise give.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void AddLanguagesOf(const std::string& folder, LanguageState& state) {
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder adds nothing instead of
    // throwing, and an error while advancing ends the walk there.
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code statusError;
        // An entry whose status cannot be read counts as no directory and is listed.
        if (entries->is_directory(statusError)) continue;
        const std::string fileName = entries->path().filename().string();
        const std::string lowerName = Lower(fileName);
        // The user's own file of a name wins over the shipped one.
        if (std::find(state.languageNames.begin(), state.languageNames.end(), lowerName) !=
            state.languageNames.end()) {
            continue;
        }
        // The folder is stored with its separator, so LanguageFileName joins it to the on-disk
        // name directly.
        state.languages.push_back({lowerName, fileName, IncludeBackslash(folder)});
        state.languageNames.push_back(lowerName);
    }
}

// The user's folder is walked before the shipped one, so the duplicate test in AddLanguagesOf
// keeps the user's file of a name.
void BuildLanguageList(LanguageState& state) {
    state.languages.clear();
    state.languageNames.clear();
    AddLanguagesOf(GetLanguageDir(), state);
    const std::string shipped = GetShippedLanguageDir();
    // In a portable copy both paths name one folder; comparing them with the separator added keeps
    // it from being read a second time.
    if (IncludeBackslash(shipped) != IncludeBackslash(GetLanguageDir())) AddLanguagesOf(shipped, state);
    state.listBuilt = true;
}

// Returns the position in the list or -1; with the list {"english.ini", "german.ini"},
// "german.ini" gives 1.
int FindLanguage(const std::string& lowerName) {
    const auto& names = GetLanguageList();
    const auto found = std::find(names.begin(), names.end(), lowerName);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

std::string ExportFileName(const std::string& name) { return IncludeBackslash(GetLanguageDir()) + name; }

}  // namespace

// The callback is stored before the hooks are handed over, so BeginLanguageExport finds it
// whenever the export hook runs.
void InstallLanguageUnit(std::function<void()> announceExport) {
    LanguageStore().announceExport = std::move(announceExport);
    SetLanguageHooks({
        .createTables = CreateLanguageTables,
        .beginExport = BeginLanguageExport,
        .setLanguage = SetLanguage,
        .releaseTables = ReleaseLanguageTables,
        .mergeLanguageFiles = MergeLanguageFiles,
    });
}

std::string GetLanguageDir() { return GetUserSubDir("Language"); }

std::string GetShippedLanguageDir() { return GetExeDir() + "Language"; }

// A failed existence check counts as missing; the shipped path is returned without checking that
// it exists.
std::string FindLanguageFile(const std::string& fileName) {
    const std::string own = IncludeBackslash(GetLanguageDir()) + fileName;
    std::error_code error;
    if (std::filesystem::exists(own, error)) return own;
    return IncludeBackslash(GetShippedLanguageDir()) + fileName;
}

// Only the first call after start-up or ReleaseLanguageTables reads the folders, so a file added
// later is not listed until the tables are released.
const std::vector<std::string>& GetLanguageList() {
    LanguageState& state = LanguageStore();
    if (!state.listBuilt) BuildLanguageList(state);
    return state.languageNames;
}

std::string LanguageFileName(int languageIndex) {
    (void)GetLanguageList();
    const auto& languages = LanguageStore().languages;
    if (languageIndex < 0 || static_cast<std::size_t>(languageIndex) >= languages.size()) {
        throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(languageIndex)));
    }
    const LanguageEntry& entry = languages[static_cast<std::size_t>(languageIndex)];
    return entry.folder + entry.fileName;
}

int ActiveLanguageIndex() { return LanguageStore().activeLanguageIndex; }

// The exact name is tried first, then with ".ini" appended: "German" lowers to "german", which
// misses, then "german.ini" matches.
void SetLanguage(const std::string& languageName) {
    int index = FindLanguage(Lower(languageName));
    if (index < 0) index = FindLanguage(Lower(languageName) + ".ini");
    if (index < 0) throw LanguageException(languageName);
    SetLanguageIndex(index);
}

void SetLanguageIndex(int languageIndex) {
    LanguageState& state = LanguageStore();
    // An index out of range throws here before any text changes; a missing or oversized file loads
    // as empty, so nothing below changes.
    const IniDocument file = LoadLanguageFile(LanguageFileName(languageIndex));
    for (std::size_t i = 0; i < state.messageKeys.size(); ++i) {
        // Only keys found in section "General" are replaced; a message without a translation keeps
        // its current text, which may be the previous language's rather than the built-in one.
        if (const auto text = file.Value("General", state.messageKeys[i])) {
            state.messageTexts[i] = SingleLineText(*text);
        }
    }
    // A component may destroy others while it translates its window: walk a snapshot, re-checked.
    const std::vector<LanguageComponent*> snapshot = state.components;
    for (LanguageComponent* component : snapshot) {
        if (std::find(state.components.begin(), state.components.end(), component) !=
            state.components.end()) {
            component->ImportTexts(languageIndex);
        }
    }
    // The index is set last, so an exception from a component keeps the previous index even though
    // earlier messages and components may already show the new texts.
    state.activeLanguageIndex = languageIndex;
}

void ReapplyActiveLanguage() {
    if (ActiveLanguageIndex() < 0) return;
    try {
        SetLanguageIndex(ActiveLanguageIndex());
    } catch (const std::exception&) {
        // The built-in texts stay, as when the selection itself failed.
    }
}

// Keys and texts are pushed together, so the returned index addresses both and runs 0, 1, 2 in
// registration order until the tables are released.
int RegisterMessage(const std::string& key, const std::string& builtInText, bool noExport) {
    LanguageState& state = LanguageStore();
    state.messageKeys.push_back(key);
    state.messageTexts.push_back(builtInText);
    if (!noExport && state.exportFile) {
        state.exportFile->WriteString("General", key, builtInText);
        // The template file is opened anew for each exported message.
        IniFile(ExportFileName("xxx.ini")).WriteString("General", key, "XXX");
    }
    return static_cast<int>(state.messageKeys.size() - 1);
}

std::string GetMessageText(int messageIndex) {
    const auto& texts = LanguageStore().messageTexts;
    if (messageIndex < 0 || static_cast<std::size_t>(messageIndex) >= texts.size()) {
        throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(messageIndex)));
    }
    return texts[static_cast<std::size_t>(messageIndex)];
}

void RegisterListProperty(const std::string& propertyName, const std::string& className) {
    LanguageStore().listProperties.push_back({propertyName, className});
}

// A property registered for several classes the component derives from is listed once: ("Items",
// "TRadioGroup") and ("Items", "TkvRadioGroup") give {"Items"}.
std::vector<std::string> ListPropertiesOf(const Translatable& component) {
    std::vector<std::string> properties;
    for (const auto& entry : LanguageStore().listProperties) {
        if (component.InheritsFrom(entry.className) &&
            std::find(properties.begin(), properties.end(), entry.propertyName) == properties.end()) {
            properties.push_back(entry.propertyName);
        }
    }
    return properties;
}

// Duplicates are ignored, so one RemoveLanguageComponent call takes a component out.
void AddLanguageComponent(LanguageComponent* component) {
    auto& components = LanguageStore().components;
    if (std::find(components.begin(), components.end(), component) == components.end()) {
        components.push_back(component);
    }
}

void RemoveLanguageComponent(LanguageComponent* component) {
    auto& components = LanguageStore().components;
    // Every occurrence is erased; a pointer not in the list leaves it unchanged.
    components.erase(std::remove(components.begin(), components.end(), component), components.end());
}

bool LanguageExportRunning() { return LanguageStore().exportFile != nullptr; }

// Resetting listBuilt makes the next GetLanguageList read the folders again; resetting the pointer
// closes the export file.
void ReleaseLanguageTables() {
    LanguageState& state = LanguageStore();
    state.listBuilt = false;
    state.languages.clear();
    state.languageNames.clear();
    state.activeLanguageIndex = -1;
    state.messageKeys.clear();
    state.messageTexts.clear();
    state.listProperties.clear();
    state.exportFile.reset();
}

// The tables are released first, so a second call does not register the list properties twice.
void CreateLanguageTables() {
    ReleaseLanguageTables();
    // The standard radio group, the standard combo box and the framework's radio group; the skinned
    // combo box is none of them, so its items (codec names) are never translated.
    RegisterListProperty("Items", "TRadioGroup");
    RegisterListProperty("Items", "TComboBox");
    RegisterListProperty("Items", "TkvRadioGroup");
}

void BeginLanguageExport(const std::string& exportFileName) {
    LanguageState& state = LanguageStore();
    // Any export file already open is replaced; the callback runs after the file is open, so
    // LanguageExportRunning already reports true inside it.
    state.exportFile = std::make_unique<IniFile>(exportFileName);
    if (state.announceExport) state.announceExport();
}

}  // namespace camvex
