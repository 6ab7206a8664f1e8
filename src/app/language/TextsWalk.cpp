// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/TextsWalk.h"

#include <memory>
#include <vector>

#include "base/Paths.h"
#include "config/IniFile.h"
#include "language/Language.h"
#include "language/LanguageFile.h"
#include "language/Translatable.h"

namespace camvex {
namespace {

// The walks handle Caption before Hint for every component.
constexpr TextProperty kTextProperties[] = {TextProperty::Caption, TextProperty::Hint};

enum class ExportMode { Values, Template };

// The path "TcamvexAVIForm.PreviewCheckBox" with Caption gives
// "TcamvexAVIForm.PreviewCheckBox.Caption".
std::string KeyOf(const std::string& path, TextProperty property) {
    return path + "." + std::string(TextPropertyName(property));
}

void ExportComponent(const Translatable& component, const std::string& path, const TextsWalkOptions& options,
                     ExportMode mode, IniDocument& file) {
    // Every Caption and Hint key of a window goes into the one section named after the root class;
    // only tree and list texts get sections of their own.
    const std::string& section = options.rootClassName;
    if (!component.BoundToAction()) {
        for (const TextProperty property : kTextProperties) {
            if (!component.CarriesText(property)) continue;
            // A text that is carried but not published exports as empty, so it is written only
            // with exportEmptyStrings.
            const std::string text =
                component.PublishesText(property) ? component.Text(property) : std::string();
            if (text.empty() && !options.exportEmptyStrings) continue;
            file.SetValue(section, KeyOf(path, property), mode == ExportMode::Values ? text : "XXX");
        }
        if (component.IsTreeView()) {
            const std::string treeSection = path + ".Tree";
            // The section is erased first, so a tree or list that shrank leaves no stale
            // higher-numbered keys.
            file.EraseSection(treeSection);
            const auto texts = component.TreeTexts();
            for (std::size_t i = 0; i < texts.size(); ++i)
                file.SetValue(treeSection, std::to_string(i), texts[i]);
        }
        for (const std::string& property : ListPropertiesOf(component)) {
            const std::string listSection = path + "." + property;
            file.EraseSection(listSection);
            const auto lines = component.ListLines(property);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                file.SetValue(listSection, std::to_string(i), mode == ExportMode::Values ? lines[i] : "XXX");
            }
        }
    }
    // Owned components are visited even when this one is bound to an action; an unnamed one is
    // skipped together with everything below it.
    for (const auto& owned : component.OwnedComponents()) {
        const std::string name = owned->Name();
        if (!name.empty()) ExportComponent(*owned, path + "." + name, options, mode, file);
    }
}

std::vector<std::string> SectionValues(const IniDocument& file, const std::string& section) {
    std::vector<std::string> values;
    for (auto& entry : file.SectionEntries(section)) values.push_back(SingleLineText(entry.second));
    return values;
}

void ImportComponent(Translatable& component, const std::string& path, const TextsWalkOptions& options,
                     const IniDocument& file) {
    const std::string& section = options.rootClassName;
    if (!component.BoundToAction()) {
        for (const TextProperty property : kTextProperties) {
            if (!component.CarriesText(property)) continue;
            const std::string current =
                component.PublishesText(property) ? component.Text(property) : std::string();
            // The skip rule matches the export, but it tests the current text, which may already
            // come from an earlier language.
            if (current.empty() && !options.exportEmptyStrings) continue;
            const auto translated = file.Value(section, KeyOf(path, property));
            // A property that is carried but not published is looked up yet never set.
            if (translated && component.PublishesText(property)) {
                component.SetText(property, SingleLineText(*translated));
            }
        }
        if (component.IsTreeView()) {
            // The walk starts from the current texts, so a node without a translated key keeps its
            // text and SetTreeTexts receives the same count as TreeTexts.
            auto texts = component.TreeTexts();
            const std::string treeSection = path + ".Tree";
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (const auto translated = file.Value(treeSection, std::to_string(i))) {
                    texts[i] = SingleLineText(*translated);
                }
            }
            component.SetTreeTexts(texts);
        }
        for (const std::string& property : ListPropertiesOf(component)) {
            // The lines in file order; the numbers in the keys only keep them apart.
            const auto lines = SectionValues(file, path + "." + property);
            // A missing or empty section leaves the list alone, and so does one over
            // kMaxLanguageListLines: 1001 lines are ignored whole rather than cut to 1000.
            if (!lines.empty() && lines.size() <= kMaxLanguageListLines)
                component.SetListLines(property, lines);
        }
    }
    for (const auto& owned : component.OwnedComponents()) {
        const std::string name = owned->Name();
        if (!name.empty()) ImportComponent(*owned, path + "." + name, options, file);
    }
}

}  // namespace

// Each file is loaded, changed and written in one Update; the walks differ only in that Template
// mode writes "XXX" for captions, hints and list lines.
void ExportTexts(const Translatable& root, const TextsWalkOptions& options) {
    const std::string folder = IncludeBackslash(GetLanguageDir());
    IniFile(folder + "language.ini").Update([&](IniDocument& file) {
        ExportComponent(root, options.rootClassName, options, ExportMode::Values, file);
    });
    IniFile(folder + "xxx.ini").Update([&](IniDocument& file) {
        ExportComponent(root, options.rootClassName, options, ExportMode::Template, file);
    });
}

void ImportTexts(Translatable& root, int languageIndex, const TextsWalkOptions& options) {
    // An index outside the language list throws from LanguageFileName before the root is changed.
    const IniDocument file = LoadLanguageFile(LanguageFileName(languageIndex));
    ImportComponent(root, options.rootClassName, options, file);
}

}  // namespace camvex
