// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the skin draws, offscreen: when it is drawn (the skin's DrawFrame key), the client area's
// size and looks inside it, the title bar's buttons, rolling up and back, the system menu on the icon and
// on Alt+Space with its items in both languages, Move and Size by keyboard, a move by the title bar where
// the platform cannot move windows itself, and the edges a press on the border resizes. The desktop's
// part (moving, maximising under a window manager) is SkinFrameProgramTest's.

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWindow>
#include <ostream>

#include "SelectDirForm.h"
#include "SkinFrame.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvMemo.h"
#include "TkvPageControl.h"
#include "WindowFixture.h"

namespace camvex::windowtest {
namespace {

constexpr int kBorder = SkinFrame::kBorder;
const QSize kClient(409, 447);
const QSize kDialogClient(323, 337);

class Frame : public WindowTest {
protected:
    TcamvexAVIForm& StartSkinned(const char* language = nullptr) {
        InstallSkin();
        if (language != nullptr) {
            const std::string file = std::string(language) + ".ini";
            std::filesystem::create_directories(ProgramDir() / "Language");
            std::filesystem::copy(std::filesystem::path(CAMVEX_SOURCE_DIR) / "languages" / file,
                                  ProgramDir() / "Language" / file);
            WriteText(ConfigFile(), std::string("[General]\nActiveLanguage=") + language + "\n");
        }
        return StartWindow();
    }
    static SkinFrame& Bar(TcamvexAVIForm& form) { return *form.BusinessSkinForm; }
    static QPoint TitlePoint(SkinFrame& bar) { return {bar.width() / 2, bar.height() / 2}; }
};

struct DrawFrameCase {
    const char* name;
    bool skin;              // a skin in "SkinCurrent"
    const char* drawFrame;  // its DrawFrame value ("" leaves the key out)
    bool drawn;
};

void PrintTo(const DrawFrameCase& value, std::ostream* out) { *out << value.name; }

class DrawFrameKey : public Frame, public ::testing::WithParamInterface<DrawFrameCase> {};

TEST_P(DrawFrameKey, DecidesWhoDrawsTheFrameAndTheClientAreaKeepsItsSize) {
    const DrawFrameCase& param = GetParam();
    if (param.skin) InstallSkin(param.drawFrame);
    TcamvexAVIForm& form = StartWindow();
    SkinFrame& bar = Bar(form);
    EXPECT_EQ(bar.Drawn(), param.drawn);
    EXPECT_EQ(form.windowFlags().testFlag(Qt::FramelessWindowHint), param.drawn);
    EXPECT_EQ(bar.isVisible(), param.drawn);
    EXPECT_EQ(form.PageControl->size(), kClient);
    const int barHeight = param.drawn ? bar.height() : 0;
    const int border = param.drawn ? kBorder : 0;
    EXPECT_EQ(form.PageControl->pos(), QPoint(border, barHeight));
    EXPECT_EQ(form.minimumSize(), kClient + QSize(2 * border, barHeight + border));
    // Alt+Space is the desktop's while the desktop draws the frame.
    QTest::keyClick(&form, Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(bar.SystemMenu()->isVisible(), param.drawn);
    bar.SystemMenu()->hide();
    TSelectDirForm dialog;
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.BusinessSkinForm()->Drawn(), param.drawn);
    EXPECT_EQ(dialog.windowFlags().testFlag(Qt::FramelessWindowHint), param.drawn);
    // The dialog's client area keeps its size inside whatever frame it has: 337 high, and as wide as its
    // two columns and the splitter need at least (220 + 3 + 100).
    EXPECT_EQ(dialog.size(), kDialogClient + QSize(2 * border, border + (param.drawn ? bar.height() : 0)));
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Skin, DrawFrameKey,
    ::testing::Values(DrawFrameCase{"Drawn", true, "1", true}, DrawFrameCase{"NotDrawn", true, "0", false},
                      DrawFrameCase{"KeyMissing", true, "", true}, DrawFrameCase{"NoSkin", false, "", false}),
    [](const ::testing::TestParamInfo<DrawFrameCase>& row) { return std::string(row.param.name); });

TEST_F(Frame, TheClientAreaLooksTheSameInsideTheFrame) {
    // The skin's look without its frame against the skin's look inside its frame.
    InstallSkin("0");
    QImage withoutFrame;
    {
        TcamvexAVIForm& form = StartWindow();
        ASSERT_FALSE(Bar(form).Drawn());
        withoutFrame = form.PageControl->grab().toImage();
        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
    }
    TcamvexAVIForm& form = StartSkinned();
    ASSERT_TRUE(Bar(form).Drawn());
    const QImage inFrame = form.PageControl->grab().toImage();
    EXPECT_EQ(inFrame.size(), kClient);
    EXPECT_TRUE(inFrame == withoutFrame);
}

TEST_F(Frame, TheButtonsMinimiseMaximiseRestoreAndClose) {
    TcamvexAVIForm& form = StartSkinned();
    SkinFrame& bar = Bar(form);
    bar.MaximizeButton()->click();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(bar.MaximizeButton()->accessibleName(), "Restore");
    // Maximised, the pages fill the window: no border.
    QApplication::processEvents();
    EXPECT_EQ(form.PageControl->geometry(),
              QRect(0, bar.height(), form.width(), form.height() - bar.height()));
    EXPECT_FALSE(bar.RollUpButton()->isEnabled());
    bar.MaximizeButton()->click();
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(bar.MaximizeButton()->accessibleName(), "Maximise");
    // A double click on the title maximises and restores as well.
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, TitlePoint(bar));
    EXPECT_TRUE(form.isMaximized());
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, TitlePoint(bar));
    EXPECT_FALSE(form.isMaximized());

    bar.MinimizeButton()->click();
    EXPECT_TRUE(form.isMinimized());
    form.showNormal();

    bar.CloseButton()->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Frame, RollingUpFoldsTheWindowToItsTitleBarAndBackToItsHeight) {
    TcamvexAVIForm& form = StartSkinned();
    SkinFrame& bar = Bar(form);
    form.PageControl->setCurrentWidget(form.LogTabSheet);
    form.resize(600, 700);
    QApplication::processEvents();
    const QSize unrolled = form.size();
    const QSize minimum = form.minimumSize();
    form.SourceDirEdit->setFocus();

    bar.RollUpButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(bar.RolledUp());
    EXPECT_EQ(form.size(), QSize(600, bar.height()));
    EXPECT_FALSE(form.PageControl->isVisible());
    EXPECT_EQ(bar.RollUpButton()->accessibleName(), "Roll down");
    // Rolled up, the window cannot be made taller, only wider.
    form.resize(650, 500);
    EXPECT_EQ(form.size(), QSize(650, bar.height()));
    form.resize(600, bar.height());

    bar.RollUpButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(bar.RolledUp());
    EXPECT_EQ(form.size(), unrolled);
    EXPECT_EQ(form.minimumSize(), minimum);
    EXPECT_TRUE(form.PageControl->isVisible());
    EXPECT_EQ(form.LogMemo->size(), form.LogTabSheet->size());
    EXPECT_EQ(form.focusWidget(), form.SourceDirEdit);
    EXPECT_EQ(bar.RollUpButton()->accessibleName(), "Roll up");

    // Maximising a rolled-up window unrolls it first.
    bar.RollUpButton()->click();
    bar.MaximizeButton()->click();
    EXPECT_FALSE(bar.RolledUp());
    EXPECT_TRUE(form.isMaximized());
    EXPECT_TRUE(form.PageControl->isVisible());
}

std::vector<std::string> MenuTexts(QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator()
                            ? "-"
                            : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return texts;
}

TEST_F(Frame, TheSystemMenuOpensOnTheIconAndOnAltSpaceInTheActiveLanguage) {
    struct Case {
        const char* language;
        std::vector<std::string> items;
        std::vector<std::string> names;  // system menu, roll up, minimise, maximise, close
    };
    const Case cases[] = {
        {"english",
         {"&Restore (off)", "&Move", "&Size", "Mi&nimise", "Ma&ximise", "Roll &up", "-", "&Close"},
         {"System menu", "Roll up", "Minimise", "Maximise", "Close"}},
        {"german",
         {"&Wiederherstellen (off)", "&Verschieben", "&Größe ändern", "Mi&nimieren", "Ma&ximieren",
          "&Einrollen", "-", "&Schließen"},
         {"Systemmenü", "Einrollen", "Minimieren", "Maximieren", "Schließen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TcamvexAVIForm& form = StartSkinned(c.language);
        SkinFrame& bar = Bar(form);
        QMenu& menu = *bar.SystemMenu();
        std::vector<std::string> names;
        for (QToolButton* button : {bar.SystemMenuButton(), bar.RollUpButton(), bar.MinimizeButton(),
                                    bar.MaximizeButton(), bar.CloseButton()})
            names.push_back(button->accessibleName().toStdString());
        EXPECT_EQ(names, c.names);

        bar.SystemMenuButton()->click();
        EXPECT_TRUE(menu.isVisible());
        EXPECT_EQ(MenuTexts(menu), c.items);
        menu.hide();
        // Keyboard users: Alt+Space wherever the focus is.
        form.CodecComboBox->setFocus();
        QTest::keyClick(form.CodecComboBox, Qt::Key_Space, Qt::AltModifier);
        EXPECT_TRUE(menu.isVisible());
        menu.hide();

        // The items do what they say; rolled up, the menu offers to roll down.
        menu.actions().at(5)->trigger();
        EXPECT_TRUE(bar.RolledUp());
        bar.ShowSystemMenu();
        EXPECT_EQ(MenuTexts(menu).at(5), c.language == std::string("english") ? "Roll &down" : "&Ausrollen");
        EXPECT_EQ(MenuTexts(menu).at(2), c.items.at(2) + " (off)");  // no Size while rolled up
        menu.hide();
        menu.actions().at(0)->trigger();  // Restore
        EXPECT_FALSE(bar.RolledUp());
        menu.actions().at(4)->trigger();
        EXPECT_TRUE(form.isMaximized());
        menu.actions().at(0)->trigger();
        EXPECT_FALSE(form.isMaximized());
        menu.actions().at(3)->trigger();
        EXPECT_TRUE(form.isMinimized());
        form.showNormal();
        menu.actions().at(7)->trigger();
        EXPECT_FALSE(form.isVisible());

        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
        UnloadSkin();
    }
}

TEST_F(Frame, MoveAndSizeFromTheMenuFollowTheArrowKeysUntilEnterOrEscape) {
    TcamvexAVIForm& form = StartSkinned();
    SkinFrame& bar = Bar(form);
    form.move(100, 100);
    const QRect start = form.geometry();
    bar.SystemMenu()->actions().at(1)->trigger();  // Move
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Down);
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(form.pos(), start.topLeft() + QPoint(16, 8));
    EXPECT_EQ(form.size(), start.size());

    bar.SystemMenu()->actions().at(2)->trigger();  // Size
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Down);
    EXPECT_EQ(form.size(), start.size() + QSize(8, 8));
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_EQ(form.size(), start.size());
    EXPECT_EQ(form.pos(), start.topLeft() + QPoint(16, 8));
    // The window keeps the size the pages need.
    bar.SystemMenu()->actions().at(2)->trigger();
    QTest::keyClick(&bar, Qt::Key_Left);
    QTest::keyClick(&bar, Qt::Key_Return);
    EXPECT_EQ(form.size(), start.size());
}

TEST_F(Frame, WhereThePlatformCannotMoveWindowsTheWindowFollowsTheDraggedTitleBar) {
    TcamvexAVIForm& form = StartSkinned();
    SkinFrame& bar = Bar(form);
    form.move(100, 100);
    const QPoint start = form.pos();
    // The mouse goes where the screen says; the bar moves under it.
    const QPoint grip = bar.mapToGlobal(TitlePoint(bar));
    QTest::mousePress(&bar, Qt::LeftButton, {}, bar.mapFromGlobal(grip));
    QTest::mouseMove(&bar, bar.mapFromGlobal(grip + QPoint(30, 20)));
    QTest::mouseMove(&bar, bar.mapFromGlobal(grip + QPoint(60, 40)));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.mapFromGlobal(grip + QPoint(60, 40)));
    EXPECT_EQ(form.pos(), start + QPoint(60, 40));
    EXPECT_FALSE(form.isMaximized());  // a drag is no double click
}

TEST_F(Frame, ThePointerOnTheBorderShowsWhichWayItResizes) {
    TcamvexAVIForm& form = StartSkinned();
    QWindow* window = form.windowHandle();
    ASSERT_NE(window, nullptr);
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const int right = form.width() - 1;
    const int bottom = form.height() - 1;
    const Case cases[] = {
        {{1, 200}, Qt::SizeHorCursor},      {{right, 200}, Qt::SizeHorCursor},
        {{200, bottom}, Qt::SizeVerCursor}, {{200, 1}, Qt::SizeVerCursor},
        {{1, bottom}, Qt::SizeBDiagCursor}, {{right, bottom}, Qt::SizeFDiagCursor},
        {{200, 200}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(window, c.at);
        QApplication::processEvents();
        EXPECT_EQ(form.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST(SkinFrameEdges, APressOnTheBorderResizesItsEdgeOrCorner) {
    const QSize size(400, 300);
    struct Case {
        QPoint at;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{200, 150}, {}},
        {{0, 150}, Qt::LeftEdge},
        {{3, 150}, Qt::LeftEdge},
        {{4, 150}, {}},
        {{399, 150}, Qt::RightEdge},
        {{200, 299}, Qt::BottomEdge},
        {{200, 0}, Qt::TopEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{399, 299}, Qt::RightEdge | Qt::BottomEdge},
        {{10, 298}, Qt::LeftEdge | Qt::BottomEdge},  // near the corner along the bottom edge
        {{398, 10}, Qt::RightEdge | Qt::TopEdge},    // near the corner along the right edge
        {{30, 299}, Qt::BottomEdge},                 // past the corner's reach
        {{-1, 150}, {}},
        {{400, 150}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkinFrame::EdgesAt(c.at, size, kBorder), c.edges) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(Frame, TheFolderDialogHasTheFrameAndItsButtons) {
    TcamvexAVIForm& form = StartSkinned();
    (void)form;
    TSelectDirForm dialog;
    dialog.show();
    QApplication::processEvents();
    SkinFrame& bar = *dialog.BusinessSkinForm();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.objectName(), "kvBusinessSkinForm");
    EXPECT_EQ(bar.CloseButton()->accessibleName(), "Close");
    EXPECT_EQ(dialog.windowTitle(), "Select Directory");
    bar.RollUpButton()->click();
    EXPECT_EQ(dialog.height(), bar.height());
    bar.RollUpButton()->click();
    EXPECT_EQ(dialog.size(), kDialogClient + QSize(2 * kBorder, kBorder + bar.height()));
    bar.CloseButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace camvex::windowtest
