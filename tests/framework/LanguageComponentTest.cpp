// SPDX-License-Identifier: GPL-3.0-or-later
// TkvLanguage on a form built from the framework controls: what an export run writes and how a
// language file translates the form.
#include <QComboBox>
#include <QtTest>
#include <memory>

#include "FrameworkTestSupport.h"
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvLanguage.h"
#include "TkvPageControl.h"
#include "TkvRadioGroup.h"
#include "TkvSpeedButton.h"
#include "TkvTreeView.h"
#include "TkvValue.h"

using namespace camvex;

// The language keys start with the class name TTestForm, not the object name "TestForm", as the
// expected exports show; the form mixes framework controls with one plain QComboBox and one
// control with no name.
class TTestForm : public QWidget {
    Q_OBJECT
public:
    TTestForm() {
        setObjectName("TestForm");
        setWindowTitle("Test window");
        // The form's TkvLanguage child performs the import and export of this form's texts.
        language = new TkvLanguage(this);
        auto* pages = new TkvPageControl(this, "PageControl");
        // The tab's caption is exported under "TTestForm.MainTabSheet.Caption", without the page
        // control's name in the key.
        QWidget* main = pages->AddPage("MainTabSheet", "Main");
        preview = new TkvCheckBox(main, "PreviewCheckBox", "Preview");
        preview->setToolTip("Show every frame");
        value = new TkvValue(main, "FrameRateValue", "Framerate");
        radio = new TkvRadioGroup(main, "ModeRadioGroup", "Mode");
        radio->SetItems({"One", "Two"});
        // The items of this framework combo box are neither exported nor translated, unlike those
        // of the plain QComboBox below.
        codecs = new TkvComboBox(main, "CodecComboBox");
        codecs->addItems({"MJPEG"});
        plain = new QComboBox(main);
        plain->setObjectName("PlainComboBox");
        plain->addItems({"a", "b"});
        convert = new TkvAction(this, "ConvertAction", "Convert");
        convert->SetHint("Start converting");
        // The button and the speed button are both bound to the action; neither gets a caption key
        // of its own in the export, and the button shows the action's text.
        button = new TkvButton(main, "ConvertButton");
        button->SetAction(convert);
        speed = new TkvSpeedButton(main, "ConvertSpeedButton");
        speed->SetAction(convert);
        tree = new TkvTreeView(main, "DirTreeView");
        auto* root = new QTreeWidgetItem(tree, QStringList{"Root"});
        new QTreeWidgetItem(root, QStringList{"Child"});
        // A control with an empty name gets no key, so neither its caption nor its tooltip appears
        // in the export.
        auto* unnamedValue = new TkvValue(main, "", "Nameless");
        unnamedValue->setToolTip("never exported");
    }
    // These pointers let the tests inspect the controls; the form owns them through Qt parenting.
    TkvLanguage* language;
    TkvCheckBox* preview;
    TkvValue* value;
    TkvRadioGroup* radio;
    TkvComboBox* codecs;
    QComboBox* plain;
    TkvAction* convert;
    TkvButton* button;
    TkvSpeedButton* speed;
    TkvTreeView* tree;
};

namespace {

// This translation also holds keys the export never writes (the page control path, ConvertButton,
// the codec item), and the radio items come in the order 1 then 0, so the tests can show what is
// ignored and that file order counts.
const char* const kGerman =
    "[TTestForm]\n"
    "TTestForm.Caption=Testfenster\n"
    "TTestForm.PageControl.MainTabSheet.Caption=Haupt\n"
    "TTestForm.MainTabSheet.Caption=Haupt\n"
    "TTestForm.PreviewCheckBox.Caption=Vorschau\n"
    "TTestForm.FrameRateValue.Caption=Bildrate\n"
    "TTestForm.ConvertAction.Caption=Konvertieren\n"
    "TTestForm.ConvertButton.Caption=Knopf\n"
    "[TTestForm.ModeRadioGroup.Items]\n1=Zwei\n0=Eins\n"
    "[TTestForm.CodecComboBox.Items]\n0=nie\n"
    "[TTestForm.DirTreeView.Tree]\n0=Wurzel\n1=Kind\n";

}  // namespace

// Each slot starts its own scratch general unit, so language selection and files never carry over
// between slots.
class LanguageComponentTest : public QObject {
    Q_OBJECT

private slots:
    // The /ExportLanguage argument makes FinishLoading write the form's texts into
    // Language/language.ini.
    void exportRunWritesEveryNamedTextOfTheForm() {
        test_support::ScratchGeneralUnit unit({"/ExportLanguage"});
        TTestForm form;
        FinishLoading(&form);
        const IniDocument file = IniFile(unit.Dir() / "Language" / "language.ini").Load();
        using Entries = std::vector<std::pair<std::string, std::string>>;
        const Entries texts = file.SectionEntries("TTestForm");
        // The section is compared as an ordered list, so the order of keys counts as well as their
        // presence; tooltips appear as ".Hint" keys.
        const Entries wanted = {
            {"TTestForm.Caption", "Test window"},
            {"TTestForm.MainTabSheet.Caption", "Main"},
            {"TTestForm.PreviewCheckBox.Caption", "Preview"},
            {"TTestForm.PreviewCheckBox.Hint", "Show every frame"},
            {"TTestForm.FrameRateValue.Caption", "Framerate"},
            {"TTestForm.ModeRadioGroup.Caption", "Mode"},
            {"TTestForm.ConvertAction.Caption", "Convert"},
            {"TTestForm.ConvertAction.Hint", "Start converting"},
        };
        QCOMPARE(texts, wanted);
        QCOMPARE(file.SectionEntries("TTestForm.ModeRadioGroup.Items"),
                 (Entries{{"0", "One"}, {"1", "Two"}}));
        QCOMPARE(file.SectionEntries("TTestForm.PlainComboBox.Items"), (Entries{{"0", "a"}, {"1", "b"}}));
        // The framework combo box gets no items section, while the plain QComboBox above got one.
        QVERIFY(file.SectionEntries("TTestForm.CodecComboBox.Items").empty());
        QCOMPARE(file.SectionEntries("TTestForm.DirTreeView.Tree"), (Entries{{"0", "Root"}, {"1", "Child"}}));
        // xxx.ini is a template with "XXX" in place of each text.
        const IniDocument templateFile = IniFile(unit.Dir() / "Language" / "xxx.ini").Load();
        QCOMPARE(templateFile.ReadString("TTestForm", "TTestForm.PreviewCheckBox.Caption", ""),
                 std::string("XXX"));
        // Nothing selected in an export run: the built-in texts stay.
        QCOMPARE(form.preview->text(), QString("Preview"));
    }

    void theSelectedLanguageTranslatesTheFormWhenItIsLoaded() {
        test_support::ScratchGeneralUnit unit({}, {{"Language/german.ini", kGerman}});
        SetLanguage("German");
        TTestForm form;
        // Selecting the language changes nothing until the form finishes loading.
        QCOMPARE(form.preview->text(), QString("Preview"));
        FinishLoading(&form);
        QCOMPARE(form.windowTitle(), QString("Testfenster"));
        QCOMPARE(form.preview->text(), QString("Vorschau"));
        // The accessible name follows the translated caption.
        QCOMPARE(form.preview->accessibleName(), QString("Vorschau"));
        QCOMPARE(form.value->Caption(), QString("Bildrate"));
        auto* pages = form.findChild<TkvPageControl*>("PageControl");
        QCOMPARE(pages->tabText(0), QString("Haupt"));
        // The radio group takes its lines in file order: key 1 first.
        QCOMPARE(form.radio->Items(), (QStringList{"Zwei", "Eins"}));
        // The codec list keeps its item although the file gives "0=nie".
        QCOMPARE(form.codecs->itemText(0), QString("MJPEG"));
        // The bound button keeps the action's caption, which the action's own key translated.
        QCOMPARE(form.convert->text(), QString("Konvertieren"));
        // The button's own "Knopf" key is ignored because the bound action's caption wins.
        QCOMPARE(form.button->text(), QString("Konvertieren"));
        QCOMPARE(form.tree->NodeTexts(), (QStringList{"Wurzel", "Kind"}));
        // The tooltip keeps its built-in text because the file holds no Hint key for it.
        QCOMPARE(form.preview->toolTip(), QString("Show every frame"));
    }

    void selectingAnotherLanguageTranslatesLiveFormsAndFiresTheEvents() {
        // The stored ActiveLanguage is upper case while the file is english.ini, so the start-up
        // choice ignores case.
        test_support::ScratchGeneralUnit unit(
            {}, {{"Language/german.ini", kGerman},
                 {"Language/english.ini", "[TTestForm]\nTTestForm.PreviewCheckBox.Caption=Show\n"},
                 {"Cfg/prog.ini", "[General]\nActiveLanguage=ENGLISH\n"}});
        TTestForm form;
        QStringList events;
        // The sender passed to the handler is the form's own language component.
        form.language->SetBeforeImport([&](TkvLanguage& sender) {
            QCOMPARE(&sender, form.language);
            events << "BeforeImport";
        });
        form.language->SetAfterImport([&](TkvLanguage&) { events << "AfterImport"; });
        form.language->SetBeforeExport([&](TkvLanguage&) { events << "BeforeExport"; });
        form.language->SetAfterExport([&](TkvLanguage&) { events << "AfterExport"; });
        // The start-up selected English from "ActiveLanguage".
        FinishLoading(&form);
        // The only import is the one at the end of loading.
        QCOMPARE(events, (QStringList{"BeforeImport", "AfterImport"}));
        QCOMPARE(form.preview->text(), QString("Show"));
        // The language can be named with or without the ".ini" suffix; each change imports once
        // into the live form.
        SetLanguage("german");
        QCOMPARE(form.preview->text(), QString("Vorschau"));
        SetLanguage("english.ini");
        QCOMPARE(form.preview->text(), QString("Show"));
        // An explicit export adds one BeforeExport/AfterExport pair after the three import pairs.
        form.language->ExportTexts();
        QCOMPARE(events, (QStringList{"BeforeImport", "AfterImport", "BeforeImport", "AfterImport",
                                      "BeforeImport", "AfterImport", "BeforeExport", "AfterExport"}));
    }

    void aDestroyedFormIsNoLongerTranslated() {
        test_support::ScratchGeneralUnit unit({}, {{"Language/german.ini", kGerman}});
        TTestForm kept;
        FinishLoading(&kept);
        {
            // When this scope ends the second form is destroyed, and its language component with
            // it.
            TTestForm gone;
            FinishLoading(&gone);
        }
        SetLanguage("german");  // must not reach the destroyed form's language component
        QCOMPARE(kept.preview->text(), QString("Vorschau"));
    }

    void aKeyMissingFromGermanIniReachesGermanNewWithTheBuiltInText() {
        std::filesystem::path languageDir;
        {
            // The lower-case "-exportlanguage" form of the switch also starts an export run.
            test_support::ScratchGeneralUnit unit({"-exportlanguage"}, {{"Language/german.ini", kGerman}});
            languageDir = unit.Dir() / "Language";
            {
                TTestForm form;
                FinishLoading(&form);
            }
            // The general unit is shut down before the "_new" files are read, because the test
            // expects them to exist at that point.
            kvGeneralShutDown();
            // german_new.ini keeps existing translations, adds keys that are missing with the
            // built-in text (here the hint), and drops keys the form no longer has.
            const IniDocument german = IniFile(languageDir / "german_new.ini").Load();
            QCOMPARE(german.ReadString("TTestForm", "TTestForm.PreviewCheckBox.Caption", ""),
                     std::string("Vorschau"));
            QCOMPARE(german.ReadString("TTestForm", "TTestForm.PreviewCheckBox.Hint", ""),
                     std::string("Show every frame"));
            // Keys the form no longer has are not carried over.
            QVERIFY(!german.Value("TTestForm", "TTestForm.ConvertButton.Caption").has_value());
            // english_new.ini is written even though no english.ini exists, filled with the
            // built-in texts.
            const IniDocument english = IniFile(languageDir / "english_new.ini").Load();
            QCOMPARE(english.ReadString("TTestForm", "TTestForm.PreviewCheckBox.Caption", ""),
                     std::string("Preview"));
        }
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order.
QTEST_MAIN(LanguageComponentTest)
#include "LanguageComponentTest.moc"
