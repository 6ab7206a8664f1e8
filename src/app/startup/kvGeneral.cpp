// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/kvGeneral.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/Paths.h"
#include "log/DebugLog.h"
#include "persisted/RemanentRegistry.h"
#include "skin/SkinUnpacker.h"

namespace camvex {
namespace {

// The unit's state lives on the user-interface thread from start-up to shut-down.
struct GeneralState {
    // Guards StartUp and kvGeneralShutDown so each runs once per cycle. StartUp sets it before the
    // language and skin steps, so a failure in those steps still leaves the unit running for the
    // shut-down.
    bool running = false;
    // Read from the command line at start-up and kept, because the shut-down merges the language
    // files only after an export run.
    bool exportLanguage = false;
    std::unique_ptr<IniFile> cfgIniFile;
    std::string skinIniFileName;
    LanguageHooks languageHooks;
};

// A function-local static, created on the first call, so every accessor and both start-up variants
// share one state.
GeneralState& GeneralStore() {
    static GeneralState state;
    return state;
}

// Every remanent read and write goes through here. Without a configuration file (before start-up,
// after shut-down, or when started without window files) it raises instead of touching anything.
IniFile& RequireCfgIniFile() {
    IniFile* file = GeneralStore().cfgIniFile.get();
    if (file == nullptr) throw Exception("kvGeneral.CfgIniFile=nil");
    return *file;
}

// Called only when no export runs. Without a configuration file, or with an empty ActiveLanguage
// entry, the name comes from the locale.
void SelectLanguage(const LanguageHooks& hooks) {
    if (!hooks.setLanguage) return;
    try {
        const IniFile* settings = GeneralStore().cfgIniFile.get();
        std::string name = settings != nullptr ? settings->ReadString("General", "ActiveLanguage", "") : "";
        if (name.empty()) name = DefaultLanguageName();
        // Only failures derived from std::exception are discarded by the handler below; anything
        // else still reaches the caller.
        hooks.setLanguage(name);
    } catch (const std::exception&) {
        // An unknown or broken language leaves the texts built into the windows.
    }
}

void UnpackDefaultSkin() {
    GeneralState& state = GeneralStore();
    // The name is kept even when the unpacking below fails, so the window can check for the file
    // itself.
    state.skinIniFileName = IncludeBackslash(GetUserSubDir("SkinCurrent")) + "skin.ini";
    try {
        std::error_code error;
        // A stat error counts as not existing and leads to an unpack attempt; an existing skin.ini
        // is never overwritten.
        if (std::filesystem::exists(state.skinIniFileName, error)) return;
        UnpackSkinArchive(IncludeBackslash(GetExeSubDir("Skins")) + "WinAqua.zip",
                          IncludeBackslash(GetUserSubDir("SkinCurrent")));
    } catch (const std::exception&) {
        // Without the default skin the windows keep the toolkit's own look.
    }
}

void StartUp(bool windowFiles) {
    GeneralState& state = GeneralStore();
    // A repeated start-up while running does nothing, keeping the open configuration file and the
    // selected language.
    if (state.running) return;
    SetDebugMode(FindCmdLineSwitch("Debug"));
    DebugLog(kDebugLogStartText);
    // Reset before the hooks run, so a start-up after a shut-down begins from empty tables and no
    // leftover file.
    ClearRemanentRegistry();
    state.cfgIniFile.reset();
    state.skinIniFileName.clear();
    if (state.languageHooks.createTables) state.languageHooks.createTables();
    // Opened before the language step, which reads General/ActiveLanguage from it.
    if (windowFiles) state.cfgIniFile = std::make_unique<IniFile>(GetCfgFileName());
    state.running = true;

    state.exportLanguage = FindCmdLineSwitch("ExportLanguage");
    if (state.exportLanguage) {
        if (state.languageHooks.beginExport) {
            const std::string exportFileName = IncludeBackslash(GetUserSubDir("Language")) + "language.ini";
            std::error_code ignored;
            // The old export file is removed, and a missing one is ignored, so the export starts
            // from an empty file.
            std::filesystem::remove(exportFileName, ignored);
            state.languageHooks.beginExport(exportFileName);
        }
    } else {
        SelectLanguage(state.languageHooks);
    }
    if (windowFiles) UnpackDefaultSkin();
}

}  // namespace

void SetLanguageHooks(LanguageHooks hooks) { GeneralStore().languageHooks = std::move(hooks); }

void kvGeneralStartUp() { StartUp(true); }

void kvGeneralStartUpWithoutWindowFiles() { StartUp(false); }

void kvGeneralShutDown() {
    GeneralState& state = GeneralStore();
    if (!state.running) return;
    // Cleared first, so a repeated call, or one after a failure below, returns at once.
    state.running = false;
    // The configuration file is released before the hooks run, so a failing hook cannot keep it
    // open.
    state.cfgIniFile.reset();
    std::exception_ptr failure;
    try {
        if (state.languageHooks.releaseTables) state.languageHooks.releaseTables();
        ClearRemanentRegistry();
        if (state.exportLanguage && state.languageHooks.mergeLanguageFiles) {
            state.languageHooks.mergeLanguageFiles();
        }
    } catch (...) {
        // The log lines and the clean-up below still happen; the failure is passed on afterwards.
        failure = std::current_exception();
    }
    try {
        DebugLog(kDebugLogStopText);
    } catch (...) {
        // The first failure wins; a failing STOP line is reported only when nothing failed before
        // it.
        if (!failure) failure = std::current_exception();
    }
    // Outside any try block, so the failures kept above do not skip deleting the log.
    if (!DebugMode()) DeleteDebugLog();
    if (failure) std::rethrow_exception(failure);
}

IniFile* CfgIniFile() { return GeneralStore().cfgIniFile.get(); }

std::string SkinIniFileName() { return GeneralStore().skinIniFileName; }

std::string DefaultLanguageName() {
    // The first variable that is set and non-empty decides. LANG=de_DE.UTF-8 gives GERMAN;
    // LANG=deu gives ENGLISH, because the third letter is not _, . or @; LC_ALL=C gives ENGLISH
    // even with a German LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const std::string locale(value);
        const bool german = locale.size() >= 2 && (locale[0] == 'd' || locale[0] == 'D') &&
                            (locale[1] == 'e' || locale[1] == 'E') &&
                            (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
        return german ? "GERMAN" : "ENGLISH";
    }
    return "ENGLISH";
}

void WriteRemanentBool(const Component& component, bool value) {
    // Each value is keyed by the component's path within the section of its type, so a boolean and
    // an integer of one component never collide.
    RequireCfgIniFile().WriteBool("Boolean", GetComponentPath(component), value);
}

bool ReadRemanentBool(const Component& component, bool defaultValue) {
    return RequireCfgIniFile().ReadBool("Boolean", GetComponentPath(component), defaultValue);
}

void WriteRemanentInteger(const Component& component, std::int32_t value) {
    RequireCfgIniFile().WriteInteger("Integer", GetComponentPath(component), value);
}

std::int32_t ReadRemanentInteger(const Component& component, std::int32_t defaultValue) {
    return RequireCfgIniFile().ReadInteger("Integer", GetComponentPath(component), defaultValue);
}

void WriteRemanentString(const Component& component, const std::string& text) {
    RequireCfgIniFile().WriteString("String", GetComponentPath(component), text);
}

std::string ReadRemanentString(const Component& component, const std::string& defaultValue) {
    return RequireCfgIniFile().ReadString("String", GetComponentPath(component), defaultValue);
}

}  // namespace camvex
