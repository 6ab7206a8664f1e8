// SPDX-License-Identifier: GPL-3.0-or-later
// A language file comes from a translator: whatever it holds, applying it neither hangs nor crashes nor
// adds keys or lines; what it cannot say leaves the current text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "FakeComponent.h"
#include "LanguageFixture.h"
#include "language/LanguageFile.h"
#include "language/TextsWalk.h"

namespace camvex {
namespace {

using test_support::FakeComponent;
using test_support::FakeTranslatable;

// Each test writes german.ini into the fixture's language folder, applies it through ApplyGerman
// and checks three texts on a fake form: a checkbox caption, a two-line radio group list and a
// registered message. ExpectUntouched checks that all three still hold their English values, which
// is what a refused or unreadable file must leave. The inputs range from a valid file to an
// oversized one, a FIFO, a link to an endless device, random bytes, an embedded NUL, control
// characters and an overlong list. The last test goes the other way and exports a caption that
// holds line breaks.
class UntrustedLanguageFile : public test_support::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        form_.name = "Form";
        caption_ = &form_.Add("PreviewCheckBox");
        caption_->caption = "Preview";
        radio_ = &form_.Add("ModeRadioGroup");
        radio_->classChain = {"TkvRadioGroup"};
        radio_->items = {"One", "Two"};
        greeting_ = RegisterMessage("GREETING", "Hello");
    }
    // Applies german.ini through SetLanguage, so both the message table and the form are translated.
    void ApplyGerman() {
        // IndexOf gives a negative index when no file of that name is listed; the assertion then
        // ends this helper before SetLanguageIndex is called.
        const int index = IndexOf("german.ini");
        ASSERT_GE(index, 0);
        SetLanguageIndex(index);
        FakeTranslatable root(form_);
        ImportTexts(root, index, {.rootClassName = "TForm"});
    }
    void ExpectUntouched() {
        EXPECT_EQ(caption_->caption, "Preview");
        EXPECT_EQ(radio_->items, (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(GetMessageText(greeting_), "Hello");
    }

    FakeComponent form_;
    FakeComponent* caption_ = nullptr;
    FakeComponent* radio_ = nullptr;
    int greeting_ = -1;
};

// Holds one entry for each of the three texts: the message under General, the caption as a TForm
// key and the list as numbered lines in its own section.
const std::string kValidGerman =
    "[General]\nGREETING=Hallo\n[TForm]\nTForm.PreviewCheckBox.Caption=Vorschau\n"
    "[TForm.ModeRadioGroup.Items]\n0=Eins\n1=Zwei\n";

TEST_F(UntrustedLanguageFile, AValidFileTranslates) {
    WriteLanguageFile("german.ini", kValidGerman);
    ApplyGerman();
    EXPECT_EQ(caption_->caption, "Vorschau");
    EXPECT_EQ(radio_->items, (std::vector<std::string>{"Eins", "Zwei"}));
    EXPECT_EQ(GetMessageText(greeting_), "Hallo");
}

TEST_F(UntrustedLanguageFile, AHugeFileIsNotLoadedAndLeavesEveryText) {
    // The valid translation comes first, so the texts can stay English only because the whole
    // oversized file is refused, not read up to the limit.
    WriteLanguageFile("german.ini", kValidGerman + "; " + std::string(kMaxLanguageFileBytes, 'x') + "\n");
    ApplyGerman();
    ExpectUntouched();
}

TEST_F(UntrustedLanguageFile, AFifoDoesNotBlock) {
    std::filesystem::create_directories(LanguageDir());
    // The FIFO carries the language file's own name, so it is the file that gets loaded, and no
    // writer ever opens its other end.
    ASSERT_EQ(::mkfifo((LanguageDir() / "german.ini").c_str(), 0600), 0);
    ApplyGerman();  // would wait for a writer forever if it opened the FIFO for a blocking read
    ExpectUntouched();
}

TEST_F(UntrustedLanguageFile, ALinkToAnEndlessDeviceReadsAsEmpty) {
    std::filesystem::create_directories(LanguageDir());
    // Reading /dev/zero never reaches an end of file, so the load must stop by itself and treat
    // the link as no translation.
    std::filesystem::create_symlink("/dev/zero", LanguageDir() / "german.ini");
    ApplyGerman();
    ExpectUntouched();
}

TEST_F(UntrustedLanguageFile, BinaryGarbageNeitherCrashesNorTranslates) {
    // A fixed seed gives the same 64 KiB on every run, so a failure can be replayed.
    std::mt19937 random(11);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage) byte = static_cast<char>(random() & 0xFF);
    WriteLanguageFile("german.ini", garbage);
    ApplyGerman();
    ExpectUntouched();
}

TEST_F(UntrustedLanguageFile, ANulByteEndsNothingBeyondItsLine) {
    // sizeof counts the literal's terminating NUL, hence the minus one; the explicit length keeps
    // the NUL inside the value.
    const char text[] = "[TForm]\nTForm.PreviewCheckBox.Caption=Vor\0schau\n";
    WriteLanguageFile("german.ini", std::string(text, sizeof text - 1));
    ApplyGerman();
    EXPECT_NE(caption_->caption->find("Vor"), std::string::npos);
    EXPECT_EQ(caption_->caption->find('\0'), std::string::npos);
}

TEST_F(UntrustedLanguageFile, ControlCharactersBecomeBlanksSoAListGainsNoLines) {
    WriteLanguageFile("german.ini",
                      "[General]\nGREETING=Hal\x0Blo\n[TForm]\nTForm.PreviewCheckBox.Caption=Vor\tschau\x1B\n"
                      "[TForm.ModeRadioGroup.Items]\n0=Eins\x0C\x0BZwei\n1=Drei\n");
    ApplyGerman();
    // Each control character becomes one blank: the tab and the trailing escape give two, and the
    // form feed plus vertical tab give the double blank in the first item, so the list keeps two
    // lines.
    EXPECT_EQ(caption_->caption, "Vor schau ");
    EXPECT_EQ(radio_->items, (std::vector<std::string>{"Eins  Zwei", "Drei"}));
    EXPECT_EQ(GetMessageText(greeting_), "Hal lo");
}

TEST_F(UntrustedLanguageFile, AListSectionWithTooManyLinesLeavesTheList) {
    std::string text = "[TForm.ModeRadioGroup.Items]\n";
    // The loop runs from 0 to kMaxLanguageListLines inclusive, one line more than allowed, so the
    // whole section is refused.
    for (std::size_t i = 0; i <= kMaxLanguageListLines; ++i) text += std::to_string(i) + "=x\n";
    WriteLanguageFile("german.ini", text);
    ApplyGerman();
    ExpectUntouched();
}

TEST_F(UntrustedLanguageFile, AnExportedTextWithLineBreaksCannotInjectKeysOrSections) {
    caption_->caption = "Preview\n[General]\nINJECTED=1\r\nTForm.Other.Caption=x";
    const FakeTranslatable root(form_);
    ExportTexts(root, {.rootClassName = "TForm"});
    const IniDocument file = IniFile(LanguageDir() / "language.ini").Load();
    // Only the two sections the form itself produces, with one TForm entry, show that the newline
    // and CRLF were not written out as new lines of the file.
    EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"TForm", "TForm.ModeRadioGroup.Items"}));
    EXPECT_EQ(file.SectionEntries("TForm").size(), 1u);
    EXPECT_FALSE(file.Value("General", "INJECTED").has_value());
}

}  // namespace
}  // namespace camvex
