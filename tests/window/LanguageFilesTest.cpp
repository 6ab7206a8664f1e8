// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped translations: an export run of the window program writes exactly the keys that
// "english.ini" and "german.ini" translate, the shipped German file really translates them, and no
// translated text is cut off by the size of its control.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <map>
#include <set>

#include "SelectDirForm.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvPageControl.h"
#include "TkvSkinGauge.h"
#include "WindowFixture.h"
#include "WindowMessages.h"
#include "config/IniDocument.h"
#include "config/IniFile.h"
#include "language/Language.h"

namespace camvex::windowtest {
namespace {

using Keys = std::set<std::pair<std::string, std::string>>;  // section, key

// Loads the file and flattens every section into one map keyed by (section, key); if the same pair
// comes twice, the later value overwrites the earlier.
std::map<std::pair<std::string, std::string>, std::string> Entries(const std::filesystem::path& file) {
    const IniDocument document = IniFile(file).Load();
    std::map<std::pair<std::string, std::string>, std::string> entries;
    for (const std::string& section : document.SectionNames())
        for (const auto& [key, value] : document.SectionEntries(section)) entries[{section, key}] = value;
    return entries;
}

// Only the (section, key) pairs, with values dropped, so that the key sets of different files can
// be compared.
Keys KeysOf(const std::filesystem::path& file) {
    Keys keys;
    for (const auto& [sectionAndKey, value] : Entries(file)) keys.insert(sectionAndKey);
    return keys;
}

// The shipped translations are read straight from the source tree's languages folder.
const std::filesystem::path kShipped = std::filesystem::path(CAMVEX_SOURCE_DIR) / "languages";

class LanguageFiles : public WindowTest {};

TEST_F(LanguageFiles, AnExportRunWritesTheKeysTheShippedFilesTranslate) {
    // The export argument must be set before the units start, because starting them and loading
    // the window is what writes the texts.
    SetProgramArguments(std::vector<std::string>{"-ExportLanguage"});
    RegisterWindowUnits(/*announceExport=*/false);
    Units::StartUpAll();      // the dialog's unit exports the dialog's texts
    { TcamvexAVIForm form; }  // loading the main window exports its texts
    Units::ShutDownAll();     // merges german_new.ini and english_new.ini

    const auto exported = ProgramDir() / "Language" / "language.ini";
    const Keys keys = KeysOf(exported);
    // Stops early when the export wrote nothing, instead of reporting every shipped key as a
    // difference.
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(keys.count({"General", kDirCreateAskKey}));
    EXPECT_TRUE(keys.count({"TcamvexAVIForm", "TcamvexAVIForm.PreviewCheckBox.Caption"}));
    EXPECT_TRUE(keys.count({"TSelectDirForm", "TSelectDirForm.SelectedDirLabel.Caption"}));
    // Both shipped files must hold exactly the exported keys: none missing and none extra.
    EXPECT_EQ(KeysOf(kShipped / "english.ini"), keys);
    EXPECT_EQ(KeysOf(kShipped / "german.ini"), keys);
    // The English file gives the built-in texts, in English where the built-in one is German.
    const auto english = Entries(kShipped / "english.ini");
    const auto builtIn = Entries(exported);
    // An absent key yields "(missing)", so a gap shows up as a readable mismatch instead of an
    // exception.
    const auto text = [](const auto& entries, const std::string& section, const std::string& key) {
        const auto found = entries.find({section, key});
        return found == entries.end() ? std::string("(missing)") : found->second;
    };
    EXPECT_EQ(text(english, "TSelectDirForm", "TSelectDirForm.SelectedDirLabel.Caption"),
              "Selected Directory:");
    for (const auto& [sectionAndKey, value] : english) {
        // Keys containing "Action" or "Label" are skipped because their English differs from the
        // built-in text; SelectedDirLabel.Caption, checked above, is one of them.
        if (sectionAndKey.second.find("Action") != std::string::npos ||
            sectionAndKey.second.find("Label") != std::string::npos)
            continue;  // the captions made readable
        EXPECT_EQ(value, text(builtIn, sectionAndKey.first, sectionAndKey.second)) << sectionAndKey.second;
    }
}

TEST_F(LanguageFiles, TheGermanFileTranslatesTheWindowAndTheDialog) {
    std::filesystem::create_directories(ProgramDir() / "Language");
    // The file is copied into the program's Language folder and chosen in the config before
    // StartWindow, so the window starts with German texts.
    std::filesystem::copy(kShipped / "german.ini", ProgramDir() / "Language" / "german.ini");
    WriteText(ConfigFile(), "[General]\nActiveLanguage=german\n");
    TcamvexAVIForm& form = StartWindow();
    EXPECT_EQ(form.PageControl->tabText(0), QString::fromUtf8("Start"));
    EXPECT_EQ(form.ConvertButton->text(), QString::fromUtf8("Konvertieren"));
    EXPECT_EQ(form.PreviewCheckBox->text(), QString::fromUtf8("Vorschau"));
    EXPECT_EQ(form.ConvertButton->accessibleName(), QString::fromUtf8("Konvertieren"));
    EXPECT_EQ(form.OpenDestinationFolderAction->text(), QString::fromUtf8("Zielverzeichnis öffnen"));
    // The window title stays the same in every language.
    EXPECT_EQ(form.windowTitle(), "camvex AVI Converter");
    form.SceneGauge->setValue(50);
    EXPECT_EQ(form.SceneGauge->text(), "50 %");
    EXPECT_EQ(form.FileGauge->text(), "0 %");
    EXPECT_TRUE(form.FileGauge->isTextVisible());
    // 61,000 ms is 61 seconds and shows as 0:01:01; the byte counts are zero here, so both MByte
    // figures read 0.
    EXPECT_EQ(RunSummaryLine({.converted = 1, .skipped = 2, .failed = 3, .elapsedMs = 61'000}).toStdString(),
              "Lauf beendet: 1 konvertiert, 2 übersprungen, 3 fehlgeschlagen, 0 MByte gelesen, 0 MByte "
              "geschrieben in 0:01:01");
    TSelectDirForm dialog;
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Verzeichnis wählen"));
    EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8("Abbrechen"));
    EXPECT_EQ(GetMessageText(0), "existiert nicht. Soll es angelegt werden?");
}

// The texts that do not fit their controls: a control narrower than its text needs, or one that reaches
// past the right edge of what holds it.
std::vector<std::string> CutOffTexts(QWidget& window) {
    std::vector<std::string> cut;
    // findChildren searches recursively, so widgets on every page and in every group box are
    // checked.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QString text;
        int needed = 0;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            needed = button->sizeHint().width();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            needed = label->sizeHint().width();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
            // The title with the frame's indent on both sides.
            needed = group->fontMetrics().horizontalAdvance(text) + 2 * 8;
        }
        // Widgets without text, including those of other types whose text stays empty, and tool
        // buttons are not measured.
        if (text.isEmpty() || qobject_cast<QToolButton*>(widget) != nullptr) continue;
        const QWidget* holder = widget->parentWidget();
        // right() is x + width - 1, so a widget at x 150 in a holder 200 wide fits with width 50
        // (right is 199) but reaches past it with width 51 (right is 200).
        const bool past = holder != nullptr && widget->geometry().right() >= holder->width();
        if (widget->width() < needed || past) {
            cut.push_back(widget->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " +
                          std::to_string(needed) + " px, has " + std::to_string(widget->width()) +
                          (past ? " and reaches past its holder" : ""));
        }
    }
    return cut;
}

TEST_F(LanguageFiles, NoTextIsCutOffInEitherLanguage) {
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        const std::string file = std::string(language) + ".ini";
        std::filesystem::create_directories(ProgramDir() / "Language");
        // overwrite_existing lets the copy replace a file of the same name already in the folder.
        std::filesystem::copy(kShipped / file, ProgramDir() / "Language" / file,
                              std::filesystem::copy_options::overwrite_existing);
        WriteText(ConfigFile(), std::string("[General]\nActiveLanguage=") + language + "\n");
        TcamvexAVIForm& form = StartWindow();
        // Each page is shown once, ending on page 0, and events are processed, so hidden pages are
        // laid out before the sizes are read.
        for (int page = form.PageControl->count() - 1; page >= 0; --page) {
            form.PageControl->setCurrentIndex(page);
            QApplication::processEvents();
        }
        EXPECT_EQ(CutOffTexts(form), std::vector<std::string>{});
        TSelectDirForm dialog;
        // The dialog is shown and events are processed so its layout is done before it is
        // measured.
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(CutOffTexts(dialog), std::vector<std::string>{});
        dialog.hide();
        // The window, the units and the language hooks are torn down so that the next language
        // starts from a fresh state.
        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
    }
}

}  // namespace
}  // namespace camvex::windowtest
