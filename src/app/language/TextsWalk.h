// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The walks over a window's components that write its texts into the language files and read them
// back. Keys start at the root's class name: "TcamvexAVIForm.PreviewCheckBox.Caption" in section
// "TcamvexAVIForm"; list properties and tree texts have sections of their own
// ("TcamvexAVIForm.ModeRadioGroup.Items", "TFormSelectDir.DirTreeView.Tree") with keys "0", "1", ...
// Only named components take part, together with what they own; a component bound to an action is
// skipped (the action carries its texts) but what it owns is visited.

#include <string>

namespace camvex {

class Translatable;

struct TextsWalkOptions {
    std::string rootClassName;
    // Empty texts are exported too, and an empty text is still looked up when a language is applied.
    bool exportEmptyStrings = false;
};

// Writes the root's texts into "language.ini" (the texts) and "xxx.ini" (every value "XXX", tree
// texts as they are) in the language folder; each file is replaced once.
void ExportTexts(const Translatable& root, const TextsWalkOptions& options);

// Applies the language at `languageIndex` of the language list to the root. A missing file, section or
// key leaves the current text.
void ImportTexts(Translatable& root, int languageIndex, const TextsWalkOptions& options);

}  // namespace camvex
