// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears and what the keyboard does: every control of both windows has a name in
// the active language (never its component name), labels report what they show now, the sliders move
// the way the arrows point, and Alt+letter never changes the codec. The AT-SPI pass of the program
// (WindowProgramTest) adds what only a running desktop shows: roles and the announced log lines.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <ostream>
#include <vector>

#include "SelectDirForm.h"
#include "SkinFrame.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "TkvMemo.h"
#include "TkvPageControl.h"
#include "TkvScrollBar.h"
#include "TkvSkinGauge.h"
#include "TkvValue.h"
#include "WindowFixture.h"

namespace camvex::windowtest {
namespace {

// Roles a person operates or reads; containers (panels, pages, splitters) may go unnamed.
bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::ScrollBar:
        case QAccessible::Slider:
        case QAccessible::ProgressBar:
        case QAccessible::Tree:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Graphic:
        case QAccessible::Window:
        case QAccessible::Dialog:
            return true;
        default:
            return false;
    }
}

// Every widget below the window (and the window) whose name a reader would say wrongly: an operated
// control without a name, or any widget named by its component name.
std::vector<std::string> Unnamed(QWidget* window) {
    std::vector<std::string> faults;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) && widget != window) continue;
        // A scroll area's own scroll bars appear only with content to scroll.
        if (widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (face == nullptr) continue;
        const QString name = face->text(QAccessible::Name);
        const std::string what = widget->objectName().toStdString() + " (" +
                                 widget->metaObject()->className() + ", \"" + name.toStdString() + "\")";
        if (!widget->objectName().isEmpty() && name == widget->objectName()) faults.push_back(what);
        if (IsControl(face->role()) && name.trimmed().isEmpty()) faults.push_back(what);
    }
    return faults;
}

// Every page shown once, so its controls count as visible to the window.
void VisitPages(TcamvexAVIForm& form) {
    for (int page = form.PageControl->count() - 1; page >= 0; --page) {
        form.PageControl->setCurrentIndex(page);
        QApplication::processEvents();
    }
}

class ScreenReader : public WindowTest {
protected:
    // With the shipped skin, which draws the windows' frames: their buttons are named too.
    TcamvexAVIForm& StartIn(const char* language) {
        InstallSkin();
        if (language != nullptr) {
            std::filesystem::create_directories(ProgramDir() / "Language");
            const std::string file = std::string(language) + ".ini";
            std::filesystem::copy(std::filesystem::path(CAMVEX_SOURCE_DIR) / "languages" / file,
                                  ProgramDir() / "Language" / file);
            WriteText(ConfigFile(), std::string("[General]\nActiveLanguage=") + language + "\n");
        }
        TcamvexAVIForm& form = StartWindow();
        VisitPages(form);
        return form;
    }
};

TEST_F(ScreenReader, BothWindowsNameEveryControlInEachLanguage) {
    for (const char* language : {static_cast<const char*>(nullptr), "english", "german"}) {
        SCOPED_TRACE(language != nullptr ? language : "built-in texts");
        TcamvexAVIForm& form = StartIn(language);
        ASSERT_TRUE(form.BusinessSkinForm->isVisible());  // the frame's buttons are checked too
        EXPECT_EQ(Unnamed(&form), std::vector<std::string>{});
        TSelectDirForm dialog;
        dialog.show();
        QApplication::processEvents();
        ASSERT_TRUE(dialog.BusinessSkinForm()->isVisible());
        EXPECT_EQ(Unnamed(&dialog), std::vector<std::string>{});
        dialog.hide();
        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
    }
}

TEST_F(ScreenReader, NamesFollowTheActiveLanguage) {
    struct Expected {
        const char* english;
        const char* german;
    };
    const auto check = [](TcamvexAVIForm& form, TSelectDirForm& dialog, bool german) {
        const auto pick = [german](Expected e) { return std::string(german ? e.german : e.english); };
        // Qt on Linux reports a drop-down list by its selected item (a reader adds the list's name from
        // there); the list's own name is its accessible name.
        const auto name = [](QWidget* widget) {
            if (qobject_cast<QComboBox*>(widget) != nullptr) return widget->accessibleName().toStdString();
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
        };
        EXPECT_EQ(name(form.SceneGauge), pick({"Frames of the current file", "Bilder der aktuellen Datei"}));
        EXPECT_EQ(name(form.FileGauge), pick({"Scene files", "Szenendateien"}));
        EXPECT_EQ(name(form.FrameRateValue->ScrollBar()), pick({"Framerate", "Bildrate"}));
        EXPECT_EQ(name(form.QualityValue->ScrollBar()), pick({"Quality", "Qualität"}));
        EXPECT_EQ(name(form.PauseValue->ScrollBar()), pick({"Pause", "Pause"}));
        EXPECT_EQ(name(form.CPUPauseValue->ScrollBar()), pick({"CPU Pause", "CPU-Pause"}));
        EXPECT_EQ(name(form.LogMemo), pick({"Log", "Protokoll"}));
        EXPECT_EQ(name(form.CodecComboBox), pick({"Codec", "Codec"}));
        EXPECT_EQ(name(form.SourceDirEdit), pick({"Source Directory", "Quellverzeichnis"}));
        EXPECT_EQ(name(dialog.DirectoryListBox()), pick({"Folders", "Ordner"}));
        EXPECT_EQ(name(dialog.FileListBox()), pick({"Files", "Dateien"}));
        EXPECT_EQ(name(dialog.DriveComboBox()), pick({"Volumes", "Laufwerke"}));
        EXPECT_EQ(name(dialog.DirEdit()), pick({"Selected Directory", "Ausgewähltes Verzeichnis"}));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
        // The buttons of the frames the skin draws.
        for (SkinFrame* frame : {form.BusinessSkinForm, dialog.BusinessSkinForm()}) {
            EXPECT_EQ(name(frame->SystemMenuButton()), pick({"System menu", "Systemmenü"}));
            EXPECT_EQ(name(frame->RollUpButton()), pick({"Roll up", "Einrollen"}));
            EXPECT_EQ(name(frame->MinimizeButton()), pick({"Minimise", "Minimieren"}));
            EXPECT_EQ(name(frame->MaximizeButton()), pick({"Maximise", "Maximieren"}));
            EXPECT_EQ(name(frame->CloseButton()), pick({"Close", "Schließen"}));
        }
    };
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "german" : "english");
        TcamvexAVIForm& form = StartIn(german ? "german" : "english");
        TSelectDirForm dialog;
        check(form, dialog, german);
        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
    }
}

TEST_F(ScreenReader, LabelsReportTheValueTheyShowNow) {
    TcamvexAVIForm& form = StartWindow();
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
    };
    form.FrameRateValue->SetValue(25);
    EXPECT_EQ(name(form.FrameRateValue->ValueLabel()), "25 fps");
    form.SourceSizeLabel->SetCaption(QStringLiteral("12 MByte"));
    EXPECT_EQ(name(form.SourceSizeLabel), "12 MByte");
    form.SourceSizeLabel->setText(QStringLiteral("13 MByte"));
    EXPECT_EQ(name(form.SourceSizeLabel), "13 MByte");
}

struct ArrowCase {
    Qt::Key key;
    int change;
};

void PrintTo(const ArrowCase& c, std::ostream* out) { *out << QKeySequence(c.key).toString().toStdString(); }

class SliderKeys : public WindowTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(SliderKeys, MoveTheValueTheWayTheKeyPoints) {
    TcamvexAVIForm& form = StartWindow();
    form.PageControl->setCurrentWidget(form.CodecTabSheet);
    form.QualityValue->SetValue(50);
    QTest::keyClick(form.QualityValue->ScrollBar(), GetParam().key);
    EXPECT_EQ(form.QualityValue->Value(), 50 + GetParam().change);
    EXPECT_EQ(form.QualityValue->DisplayText(), QString::number(50 + GetParam().change) + " %");
}

INSTANTIATE_TEST_SUITE_P(MainWindow, SliderKeys,
                         ::testing::Values(ArrowCase{Qt::Key_Right, 1}, ArrowCase{Qt::Key_Up, 1},
                                           ArrowCase{Qt::Key_Left, -1}, ArrowCase{Qt::Key_Down, -1},
                                           ArrowCase{Qt::Key_PageUp, 10}, ArrowCase{Qt::Key_PageDown, -10}));

TEST_F(WindowTest, AltWithALetterLeavesTheCodecAsItIs) {
    TcamvexAVIForm& form = StartWindow();
    ASSERT_GT(form.CodecComboBox->count(), 1);
    form.PageControl->setCurrentWidget(form.CodecTabSheet);
    form.CodecComboBox->setCurrentIndex(0);
    // A letter that starts another codec's name: plain, it picks that codec; with Alt, nothing.
    const QString other = form.CodecComboBox->itemText(1);
    const QChar letter = other.at(0);
    for (const Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier}) {
        QTest::keyClick(form.CodecComboBox, letter.toLatin1(), modifier);
        EXPECT_EQ(form.CodecComboBox->currentIndex(), 0);
    }
    QTest::keyClick(form.CodecComboBox, letter.toLatin1());
    EXPECT_EQ(form.CodecComboBox->currentText().at(0).toLower(), letter.toLower());
}

}  // namespace
}  // namespace camvex::windowtest
