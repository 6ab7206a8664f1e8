// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FakeComponent.h"
#include "LanguageFixture.h"
#include "config/IniDocument.h"
#include "language/TextsWalk.h"

namespace camvex {
namespace {

using test_support::FakeComponent;
using test_support::FakeTranslatable;

// Walks a FakeComponent form with ExportTexts and ImportTexts, using the root class name
// TcamvexAVIForm. That name is both the section name and the prefix of every key. A key adds the
// dotted names of the components on the way down and then the property, for example
// TcamvexAVIForm.PreviewCheckBox.Caption. Lists go into "<key>.Items" and tree views into
// "<key>.Tree" sections with keys "0", "1" and so on. SetUp builds one child for each rule the
// walk applies. Child finds a direct child of the form by name and throws when there is none.
class TextsWalk : public test_support::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        form_.name = "camvexAVIForm";
        form_.caption = "camvex AVI";
        // The hint is carried but empty, so a default export leaves it out.
        form_.hint = "";
        auto& preview = form_.Add("PreviewCheckBox");
        preview.caption = "Preview";
        preview.hint = "Show each frame";
        form_.Add("EmptyLabel").caption = "";
        auto& button = form_.Add("ConvertButton");
        button.caption = "Convert";
        // A component bound to an action is skipped for its own caption, but its child ButtonPart
        // is still exported under the button's name.
        button.boundToAction = true;
        button.Add("ButtonPart").caption = "part of the button";
        auto& action = form_.Add("ConvertAction");
        action.caption = "Convert";
        action.hint = "Start converting";
        // A component with no name is skipped on export, and so are its children, so neither of
        // these captions appears.
        auto& unnamed = form_.Add("");
        unnamed.caption = "unnamed";
        unnamed.Add("HiddenChild").caption = "child of an unnamed component";
        auto& radio = form_.Add("ModeRadioGroup");
        radio.caption = "Mode";
        radio.classChain = {"TkvRadioGroup", "TRadioGroup"};
        radio.items = {"One", "Two"};
        auto& combo = form_.Add("CodecComboBox");
        combo.classChain = {"TkvComboBox"};
        combo.items = {"MJPEG"};
        form_.Add("DirTreeView").treeTexts = std::vector<std::string>{"Root", "Child"};
        auto& value = form_.Add("FrameRateValue");
        value.caption = "Framerate";
        // A nested hint that is empty appears only with exportEmptyStrings, under the path
        // TcamvexAVIForm.FrameRateValue.ScrollBar.Hint.
        value.Add("ScrollBar").hint = "";
        auto& container = form_.Add("MainTabSheet");
        container.caption = "";
        // An unpublished caption is exported only with exportEmptyStrings and is never imported.
        container.captionPublished = false;
    }

    void Export() {
        const FakeTranslatable root(form_);
        ExportTexts(root, options_);
    }
    void Import(const std::string& languageText) {
        WriteLanguageFile("german.ini", languageText);
        FakeTranslatable root(form_);
        ImportTexts(root, IndexOf("german.ini"), options_);
    }
    FakeComponent& Child(const std::string& name) {
        for (auto& child : form_.owned) {
            if (child->name == name) return *child;
        }
        throw std::runtime_error("no child " + name);
    }
    [[nodiscard]] IniDocument LanguageIni() const { return IniFile(LanguageDir() / "language.ini").Load(); }

    FakeComponent form_;
    TextsWalkOptions options_{.rootClassName = "TcamvexAVIForm"};
};

TEST_F(TextsWalk, ExportWritesNamedNonEmptyTextsUnderTheClassName) {
    Export();
    const IniDocument file = LanguageIni();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TcamvexAVIForm.Caption", "camvex AVI"},
        {"TcamvexAVIForm.PreviewCheckBox.Caption", "Preview"},
        {"TcamvexAVIForm.PreviewCheckBox.Hint", "Show each frame"},
        {"TcamvexAVIForm.ConvertButton.ButtonPart.Caption", "part of the button"},
        {"TcamvexAVIForm.ConvertAction.Caption", "Convert"},
        {"TcamvexAVIForm.ConvertAction.Hint", "Start converting"},
        {"TcamvexAVIForm.ModeRadioGroup.Caption", "Mode"},
        {"TcamvexAVIForm.FrameRateValue.Caption", "Framerate"},
    };
    // Keys come in walk order, without the ConvertButton caption (bound to an action), the empty
    // texts and the unnamed component.
    EXPECT_EQ(file.SectionEntries("TcamvexAVIForm"), expected);
    EXPECT_EQ(file.SectionEntries("TcamvexAVIForm.ModeRadioGroup.Items"),
              (std::vector<std::pair<std::string, std::string>>{{"0", "One"}, {"1", "Two"}}));
    EXPECT_EQ(file.SectionEntries("TcamvexAVIForm.DirTreeView.Tree"),
              (std::vector<std::pair<std::string, std::string>>{{"0", "Root"}, {"1", "Child"}}));
    // The skinned combo box is not a registered list class.
    EXPECT_TRUE(file.SectionEntries("TcamvexAVIForm.CodecComboBox.Items").empty());
}

TEST_F(TextsWalk, TheTemplateHasXXXForTextsAndListsButTreeTextsAsTheyAre) {
    Export();
    const IniDocument file = IniFile(LanguageDir() / "xxx.ini").Load();
    // In the xxx.ini template, texts and list lines become "XXX", while tree texts keep their
    // values.
    EXPECT_EQ(file.ReadString("TcamvexAVIForm", "TcamvexAVIForm.PreviewCheckBox.Caption", ""), "XXX");
    EXPECT_EQ(file.ReadString("TcamvexAVIForm.ModeRadioGroup.Items", "1", ""), "XXX");
    EXPECT_EQ(file.ReadString("TcamvexAVIForm.DirTreeView.Tree", "1", ""), "Child");
}

TEST_F(TextsWalk, ExportEmptyStringsAddsEmptyAndUnpublishedCaptions) {
    options_.exportEmptyStrings = true;
    Export();
    const IniDocument file = LanguageIni();
    EXPECT_EQ(file.Value("TcamvexAVIForm", "TcamvexAVIForm.EmptyLabel.Caption"), "");
    EXPECT_EQ(file.Value("TcamvexAVIForm", "TcamvexAVIForm.MainTabSheet.Caption"), "");
    EXPECT_EQ(file.Value("TcamvexAVIForm", "TcamvexAVIForm.FrameRateValue.ScrollBar.Hint"), "");
}

TEST_F(TextsWalk, ALaterExportReplacesAListSectionInsteadOfMixingOldLinesIn) {
    Export();
    Child("ModeRadioGroup").items = {"Only"};
    // The second export must write the list section again from scratch, leaving only key 0.
    Export();
    EXPECT_EQ(LanguageIni().SectionEntries("TcamvexAVIForm.ModeRadioGroup.Items"),
              (std::vector<std::pair<std::string, std::string>>{{"0", "Only"}}));
}

TEST_F(TextsWalk, ImportTranslatesNamedTextsAndKeepsWhatTheFileLacks) {
    Import(
        "[TcamvexAVIForm]\n"
        "TcamvexAVIForm.PreviewCheckBox.Caption=Vorschau\n"
        "TcamvexAVIForm.ConvertAction.Caption=Konvertieren\n"
        "TcamvexAVIForm.ConvertButton.Caption=Knopf\n"
        "TcamvexAVIForm.EmptyLabel.Caption=Leer\n"
        "TcamvexAVIForm.HiddenChild.Caption=Versteckt\n"
        "TcamvexAVIForm.MainTabSheet.Caption=Haupt\n"
        "[TcamvexAVIForm.DirTreeView.Tree]\n1=Kind\n");
    EXPECT_EQ(Child("PreviewCheckBox").caption, "Vorschau");
    EXPECT_EQ(Child("PreviewCheckBox").hint, "Show each frame");
    EXPECT_EQ(Child("ConvertAction").caption, "Konvertieren");
    EXPECT_EQ(Child("ConvertButton").caption, "Convert") << "bound to an action";
    EXPECT_EQ(Child("EmptyLabel").caption, "") << "an empty caption is not looked up";
    // A key that follows the root directly with the hidden child's name does not reach it; its
    // caption is unchanged.
    EXPECT_EQ(Child("").owned[0]->caption, "child of an unnamed component");
    EXPECT_EQ(Child("MainTabSheet").caption, "") << "not published: never written";
    // Only key 1 is present, so only the second tree text is replaced and "Root" stays.
    EXPECT_EQ(*Child("DirTreeView").treeTexts, (std::vector<std::string>{"Root", "Kind"}));
}

TEST_F(TextsWalk, ExportEmptyStringsAlsoLooksUpEmptyTexts) {
    options_.exportEmptyStrings = true;
    Import("[TcamvexAVIForm]\nTcamvexAVIForm.EmptyLabel.Caption=Leer\n");
    EXPECT_EQ(Child("EmptyLabel").caption, "Leer");
}

TEST_F(TextsWalk, ListLinesComeInFileOrderNotByKeyNumber) {
    Import("[TcamvexAVIForm.ModeRadioGroup.Items]\n1=Zwei\n0=Eins\n");
    // Lines are taken in the order they appear in the file, so "1=Zwei" becomes the first item.
    EXPECT_EQ(Child("ModeRadioGroup").items, (std::vector<std::string>{"Zwei", "Eins"}));
}

TEST_F(TextsWalk, AnEmptyOrMissingListSectionLeavesTheList) {
    Import("[TcamvexAVIForm.ModeRadioGroup.Items]\n");
    // An empty list section changes nothing; the old items stay.
    EXPECT_EQ(Child("ModeRadioGroup").items, (std::vector<std::string>{"One", "Two"}));
}

TEST_F(TextsWalk, AMissingLanguageFileLeavesEveryText) {
    // The index is taken while german.ini exists, and the file is then removed. The import meets a
    // language that is in the list but whose file is missing, and it changes no text.
    WriteLanguageFile("german.ini", "");
    const int german = IndexOf("german.ini");
    std::filesystem::remove(LanguageDir() / "german.ini");
    FakeTranslatable root(form_);
    ImportTexts(root, german, options_);
    EXPECT_EQ(Child("PreviewCheckBox").caption, "Preview");
}

}  // namespace
}  // namespace camvex
