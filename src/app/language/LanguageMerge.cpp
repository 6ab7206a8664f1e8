// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <system_error>

#include "base/Paths.h"
#include "config/IniFile.h"
#include "language/Language.h"
#include "language/LanguageFile.h"

namespace camvex {
namespace {

// The output gets every key of the export, in its order, with the translation's text where it has one.
void MergeInto(const IniDocument& exported, const std::string& translationName,
               const std::string& outputName) {
    // The output goes to the user's language folder, but FindLanguageFile may take the translation
    // from the shipped one.
    const std::string folder = IncludeBackslash(GetLanguageDir());
    // A missing translation loads as empty, so every output value falls back to the built-in text.
    const IniDocument translation = LoadLanguageFile(FindLanguageFile(translationName));
    const std::string outputFileName = folder + outputName;
    std::error_code ignored;
    // The old output is removed first, so the output starts empty and holds only the exported
    // keys.
    std::filesystem::remove(outputFileName, ignored);
    IniFile(outputFileName).Update([&](IniDocument& output) {
        for (const std::string& section : exported.SectionNames()) {
            for (const auto& [key, builtInText] : exported.SectionEntries(section)) {
                // When the translation lacks the key, ReadString returns the text from
                // language.ini instead: a key missing from german.ini gets its built-in text.
                output.SetValue(section, key, translation.ReadString(section, key, builtInText));
            }
        }
    });
}

}  // namespace

// language.ini is read from the user's language folder, where the export run wrote it.
void MergeLanguageFiles() {
    const IniDocument exported = IniFile(IncludeBackslash(GetLanguageDir()) + "language.ini").Load();
    MergeInto(exported, "german.ini", "german_new.ini");
    MergeInto(exported, "english.ini", "english_new.ini");
}

}  // namespace camvex
