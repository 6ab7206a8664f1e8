// SPDX-License-Identifier: GPL-3.0-or-later
// The directory dialog: Ok on an existing folder, a missing folder answered with No, Yes (creatable or
// not), Cancel and Escape, and the preselection.

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <functional>
#include <ostream>

#include "SelectDirForm.h"
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "WindowFixture.h"
#include "language/Language.h"

namespace camvex::windowtest {
namespace {

// Plays the user's part in the modal windows that open, one step per window: a step names the kind of
// window it waits for and what it does there. Its action may open the next modal window, so each look
// is a timer of its own (a running timer does not fire again inside its own handler).
class ModalUser {
public:
    // isFor is asked about the window that is modal now and says whether this step waits for it;
    // act then plays the user's part there, and may block while a window it opens runs its own
    // loop.
    struct Step {
        std::function<bool(QWidget* modal)> isFor;
        std::function<void(QWidget* modal)> act;
    };

    // The first look is scheduled at once, so it is already pending when the code under test
    // enters its modal loop; the steps are taken strictly in deque order.
    explicit ModalUser(std::deque<Step> steps) : steps_(std::move(steps)) { LookAgain(); }
    // True only when every step has acted; the tests check it after the modal call returns, so an
    // expected window that never came, or never matched, fails the test.
    [[nodiscard]] bool Done() const { return steps_.empty(); }

private:
    // The timer is bound to context_, a member, so a look still pending when the ModalUser is
    // destroyed is dropped rather than run on a dead object.
    void LookAgain() {
        QTimer::singleShot(5, &context_, [this] { Look(); });
    }
    // Polls every 5 ms until no step is left. The next look is scheduled before acting because act
    // may not return until the window it opens is closed, and that window must still be served.
    void Look() {
        if (steps_.empty()) return;
        LookAgain();
        QWidget* modal = QApplication::activeModalWidget();
        // A window already acted on is never matched again, so a second step of the same kind
        // waits for a different window. In the "No" case the second dialog step matches the same
        // dialog again only because the message box was acted on in between.
        if (modal == nullptr || modal == lastActedOn_ || !steps_.front().isFor(modal)) return;
        lastActedOn_ = modal;
        // The step is copied before pop_front destroys it, so its functions outlive the pop while
        // act runs and nested looks pop further steps.
        const Step step = steps_.front();
        steps_.pop_front();
        step.act(modal);
    }

    std::deque<Step> steps_;
    QObject context_;
    QPointer<QWidget> lastActedOn_;  // a pointer that clears itself: the next box may reuse the address
};

// In the dialog: type the path (unless null) and press the button.
ModalUser::Step InDialog(const char* typed, std::function<void(TSelectDirForm&)> press) {
    // Matches only the folder dialog; message boxes and any other modal window wait.
    return {[](QWidget* modal) { return qobject_cast<TSelectDirForm*>(modal) != nullptr; },
            [typed, press](QWidget* modal) {
                // typed is a raw pointer kept until the dialog appears, so the text it points to
                // must live that long; the callers pass literals or strings that outlive the call.
                auto& dialog = *qobject_cast<TSelectDirForm*>(modal);
                // With null, the dialog's starting text stays, so a step can check what was
                // preselected.
                if (typed != nullptr) dialog.DirEdit()->setText(QString::fromUtf8(typed));
                press(dialog);
            }};
}

void PressOk(TSelectDirForm& dialog) { dialog.OKButton()->click(); }

// In a message box: note its text and press the button.
ModalUser::Step InMessageBox(QMessageBox::StandardButton button, QString* text) {
    // The box's text is written through text when the box appears; button must be one of the
    // standard buttons this box shows.
    return {[](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; },
            [button, text](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                *text = box->text();
                box->button(button)->click();
            }};
}

// Starting the window units before each test makes the dialog's and the message boxes' texts
// available; existing_ is a real folder below the scratch folder.
class SelectDirDialog : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterWindowUnits();
        Units::StartUpAll();
        existing_ = Scratch() / "existing";
        std::filesystem::create_directories(existing_);
    }
    std::filesystem::path existing_;
};

TEST_F(SelectDirDialog, HasItsComponentsAndCaptions) {
    TSelectDirForm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Directory");
    EXPECT_EQ(dialog.size(), QSize(322, 337));
    EXPECT_EQ(dialog.OKButton()->text(), "Ok");
    EXPECT_TRUE(dialog.OKButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.OKButton()->size(), QSize(107, 25));
    auto* label = dialog.findChild<TkvLabel*>("SelectedDirLabel");
    ASSERT_NE(label, nullptr);
    // This label is expected in German, even though the title and buttons above are expected in
    // English.
    EXPECT_EQ(label->text(), QString::fromUtf8("Ausgewähltes Verzeichnis:"));
    for (const char* name :
         {"kvPanel1", "EditPanel", "kvPanel3", "kvPanel4", "kvPanel5", "DriveComboBox", "DirectoryListBox",
          "kvPanel6", "Splitter1", "FileListBox", "DirEdit", "kvPanel7"})
        EXPECT_NE(dialog.findChild<QObject*>(name), nullptr) << name;
    // The drive list holds the mounted volumes, the root first.
    ASSERT_GT(dialog.DriveComboBox()->count(), 0);
    // The volume's path is the item's data, not its displayed text.
    EXPECT_EQ(dialog.DriveComboBox()->itemData(0).toString(), "/");
    dialog.show();
    QApplication::processEvents();
    // The edit sits 8 pixels in from the edit panel on each side: x is 8 and the width is 16 less
    // than the panel's.
    EXPECT_EQ(dialog.DirEdit()->x(), 8);
    EXPECT_EQ(dialog.DirEdit()->width(), dialog.findChild<QWidget*>("EditPanel")->width() - 16);
    EXPECT_GE(dialog.DirectoryListBox()->width(), 220 - 4);
}

TEST_F(SelectDirDialog, TheTreeAndTheFileListGrowWithTheDialog) {
    TSelectDirForm dialog;
    dialog.show();
    QApplication::processEvents();
    const QSize tree = dialog.DirectoryListBox()->size();
    const QSize files = dialog.FileListBox()->size();
    dialog.resize(700, 600);
    QApplication::processEvents();
    EXPECT_GT(dialog.DirectoryListBox()->height(), tree.height() + 200);
    EXPECT_GT(dialog.FileListBox()->height(), files.height() + 200);
    EXPECT_GT(dialog.DirectoryListBox()->width() + dialog.FileListBox()->width(),
              tree.width() + files.width() + 300);
    EXPECT_EQ(dialog.windowTitle(), "Select Directory");
}

// SelectDirectory takes the text by reference and shows the dialog modally. An existing folder is
// opened in the tree and in the edit, Ok returns true, and the text comes back as it went in.
TEST_F(SelectDirDialog, OkOnAnExistingFolderReturnsItAsTheTreeShowsIt) {
    QString dir = QString::fromStdString(existing_.string());
    ModalUser user({InDialog(nullptr, [&](TSelectDirForm& dialog) {
        EXPECT_EQ(dialog.TreeDirectory(), dir);
        EXPECT_EQ(dialog.DirEdit()->text(), dir);
        PressOk(dialog);
    })});
    EXPECT_TRUE(SelectDirectory(dir));
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(dir.toStdString(), existing_.string());
}

// A start that is no folder falls back to the current directory in the edit; Cancel returns false
// and leaves the caller's text as it was.
TEST_F(SelectDirDialog, AStartingTextThatIsNoFolderIsNotPreselected) {
    QString dir = QString::fromStdString((Scratch() / "missing").string());
    ModalUser user({InDialog(nullptr, [&](TSelectDirForm& dialog) {
        EXPECT_EQ(dialog.DirEdit()->text(), QDir::currentPath());
        dialog.CancelButton()->click();
    })});
    EXPECT_FALSE(SelectDirectory(dir));
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(dir.toStdString(), (Scratch() / "missing").string());
}

struct MissingFolderCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool creatable;
    bool accepted;
    // accepted is what SelectDirectory should return, and whether the typed folder should exist
    // afterwards.
    bool backInDialog;  // the dialog stays open for another choice (the user then cancels it)
};

void PrintTo(const MissingFolderCase& c, std::ostream* out) { *out << c.name; }

class MissingFolder : public SelectDirDialog, public ::testing::WithParamInterface<MissingFolderCase> {};

// Trace for YesNotCreatable: Ok on a path below a plain file, Yes to the question, creation fails,
// Ok on "Create failed", back in the dialog, Cancel; the result is false, dir keeps start and no
// folder exists.
TEST_P(MissingFolder, IsCreatedOnlyOnYes) {
    const MissingFolderCase& c = GetParam();
    // Below a plain file nothing can be created, whoever asks.
    WriteText(Scratch() / "plain-file", "x");
    // The creatable path is two levels deep with a trailing "//", so the answer must create both
    // levels and return the text with its slashes kept.
    const std::string typed = c.creatable ? (Scratch() / "new" / "deeper").string() + "//"
                                          : (Scratch() / "plain-file" / "sub").string();
    const QString start = QString::fromStdString(existing_.string());
    QString dir = start;
    QString question;
    QString failure;
    // A failure box is expected only when Yes meets a path that cannot be created; the final
    // dialog step comes last.
    std::deque<ModalUser::Step> steps = {InDialog(typed.c_str(), PressOk), InMessageBox(c.answer, &question)};
    if (c.answer == QMessageBox::Yes && !c.creatable)
        steps.push_back(InMessageBox(QMessageBox::Ok, &failure));
    bool cameBack = false;
    if (c.backInDialog) {
        steps.push_back(InDialog(nullptr, [&cameBack](TSelectDirForm& dialog) {
            cameBack = true;
            dialog.CancelButton()->click();
        }));
    }
    ModalUser user(std::move(steps));

    EXPECT_EQ(SelectDirectory(dir), c.accepted);
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(cameBack, c.backInDialog);
    EXPECT_EQ(question, QString::fromStdString(typed + " does not exist. Create it?"));
    // The accepted text is the typed text unchanged.
    EXPECT_EQ(dir, c.accepted ? QString::fromStdString(typed) : start);
    EXPECT_EQ(std::filesystem::is_directory(typed), c.accepted);
    if (c.answer == QMessageBox::Yes && !c.creatable) {
        EXPECT_EQ(failure, "Create failed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    SelectDirDialog, MissingFolder,
    ::testing::Values(MissingFolderCase{"No", QMessageBox::No, true, false, true},
                      MissingFolderCase{"Cancel", QMessageBox::Cancel, true, false, false},
                      MissingFolderCase{"YesCreatable", QMessageBox::Yes, true, true, false},
                      MissingFolderCase{"YesNotCreatable", QMessageBox::Yes, false, false, true}));

// HOME points into the scratch folder only for the one call and is set back straight after it.
TEST_F(SelectDirDialog, ARelativePathIsTakenBelowTheHomeFolder) {
    const auto home = Scratch() / "home";
    std::filesystem::create_directories(home);
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    QString dir;
    QString question;
    QStringList answers;
    // The relative text "Videos/AVI" is typed; the box's Yes, No and Cancel captions are recorded
    // before Yes is pressed.
    ModalUser user({InDialog("Videos/AVI", PressOk),
                    {[](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; },
                     [&](QWidget* modal) {
                         auto* box = qobject_cast<QMessageBox*>(modal);
                         question = box->text();
                         for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                             answers << box->button(button)->text();
                         box->button(QMessageBox::Yes)->click();
                     }}});
    // Expected: the question names the full path below HOME, the captions are the built-in English
    // texts, and the folder is created and returned in full.
    const bool chosen = SelectDirectory(dir);
    ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(user.Done());
    const QString created = QString::fromStdString((home / "Videos" / "AVI").string());
    EXPECT_EQ(question, created + QStringLiteral(" does not exist. Create it?"));
    EXPECT_EQ(answers, (QStringList{"Yes", "No", "Cancel"}));
    EXPECT_EQ(dir, created);
    EXPECT_TRUE(std::filesystem::is_directory(home / "Videos" / "AVI"));
}

// Sixty sibling folders named 100 to 159 sort before "z-last", pushing the preselected row below
// the tree's first rows.
TEST_F(SelectDirDialog, OpensWithTheFocusInTheTreeAndThePreselectedFolderInView) {
    // Deep enough and with enough siblings that the folder lies far below the tree's first rows.
    for (int sibling = 0; sibling < 60; ++sibling)
        std::filesystem::create_directories(Scratch() / std::to_string(100 + sibling));
    const auto deep = Scratch() / "z-last" / "inner" / "deepest";
    std::filesystem::create_directories(deep);
    TSelectDirForm dialog;
    dialog.Preselect(QString::fromStdString(deep.string()));
    dialog.show();
    dialog.activateWindow();
    QTreeView* tree = dialog.DirectoryListBox();
    const auto inView = [&] {
        const QRect row = tree->visualRect(tree->currentIndex());
        return row.isValid() && tree->viewport()->rect().contains(row.center());
    };
    // The tree scrolls only after showing, through events, so this waits up to 200 times 10 ms for
    // the current row's centre to lie inside the viewport.
    for (int wait = 0; wait < 200 && !inView(); ++wait) QTest::qWait(10);
    EXPECT_EQ(dialog.TreeDirectory().toStdString(), deep.string());
    EXPECT_TRUE(inView());
    EXPECT_EQ(dialog.focusWidget(), tree);
}

// Escape and the Cancel button both reject the dialog, so the typed "/somewhere/else" never
// reaches the caller's text.
TEST_F(SelectDirDialog, CancelAndEscapeLeaveTheTextUnchanged) {
    const QString start = QString::fromStdString(existing_.string());
    for (bool escape : {false, true}) {
        QString dir = start;
        ModalUser user({InDialog("/somewhere/else", [escape](TSelectDirForm& dialog) {
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.CancelButton()->click();
        })});
        EXPECT_FALSE(SelectDirectory(dir));
        EXPECT_TRUE(user.Done());
        EXPECT_EQ(dir, start);
    }
}

TEST_F(SelectDirDialog, TheMessagesAreRegisteredForTheLanguageFiles) {
    // Registered at the unit's start-up, the question first: a further registration comes after all.
    const int next = RegisterMessage("TEST_KEY", "text");
    std::vector<std::string> texts;
    for (int index = 0; index < next; ++index) texts.push_back(GetMessageText(index));
    EXPECT_EQ(texts, (std::vector<std::string>{"does not exist. Create it?",
                                               "Create failed",
                                               "Folders",
                                               "Files",
                                               "Volumes",
                                               "Yes",
                                               "No",
                                               "Cancel",
                                               "Source folder not found:",
                                               "No scene archives in",
                                               "Run ended: %1 converted, %2 skipped, %3 failed, %4 MByte "
                                               "read, %5 MByte written in %6",
                                               "%p%",
                                               "&Restore",
                                               "&Move",
                                               "&Size",
                                               "Mi&nimise",
                                               "Ma&ximise",
                                               "Roll &up",
                                               "Roll &down",
                                               "&Close",
                                               "System menu"}));
}

// Each ModalUser lives in its own block, so its pending looks are dropped before the next action
// opens a dialog.
TEST_F(WindowTest, TheSelectionActionsPutTheChosenFolderIntoTheirEdits) {
    TcamvexAVIForm& form = StartWindow();
    const auto chosen = Scratch() / "chosen";
    std::filesystem::create_directories(chosen);
    const QString before = form.DestDirEdit->text();
    {
        ModalUser user({InDialog(chosen.c_str(), PressOk)});
        form.SelectSourceAction->trigger();
        EXPECT_TRUE(user.Done());
    }
    // Ok in the dialog opened by the source action puts the chosen path into the source edit;
    // Cancel in the one opened by the destination action leaves the destination edit as it was.
    EXPECT_EQ(form.SourceDirEdit->text().toStdString(), chosen.string());
    {
        ModalUser user(
            {InDialog("/ignored", [](TSelectDirForm& dialog) { dialog.CancelButton()->click(); })});
        form.SelectDestAction->trigger();
        EXPECT_TRUE(user.Done());
    }
    EXPECT_EQ(form.DestDirEdit->text(), before);
}

}  // namespace
}  // namespace camvex::windowtest
