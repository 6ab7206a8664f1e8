// SPDX-License-Identifier: GPL-3.0-or-later
// The framework controls that keep no value, as far as they have behaviour of their own, and the
// action image export.
#include <QPointer>
#include <QtTest>
#include <memory>

#include "FrameworkTestSupport.h"
#include "TkvAction.h"
#include "TkvMemo.h"
#include "TkvPanel.h"
#include "TkvSpeedButton.h"
#include "TkvToolbar.h"
#include "TkvTreeView.h"

using namespace camvex;

namespace {

// A 16×16 pixmap of one colour, so any single pixel shows which image was drawn.
QIcon FilledIcon(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Reads pixel (8,8), the centre of the 16×16 images used here.
QColor CentreColour(const QPixmap& pixmap) { return pixmap.toImage().pixelColor(8, 8); }

}  // namespace

class OtherControlsTest : public QObject {
    Q_OBJECT

private slots:
    // A speed button starts at 24×24 and, once bound, shows only the icon and takes the action's
    // text as its accessible name.
    void speedButtonIsSquareAndMirrorsItsActionsCheckedState() {
        QWidget form;
        auto* action = new TkvAction(&form, "PreviewAction", "Preview");
        action->setCheckable(true);
        action->setIcon(FilledIcon(Qt::red));
        auto* button = new TkvSpeedButton(&form, "PreviewSpeedButton");
        QCOMPARE(button->size(), QSize(24, 24));
        button->SetAction(action);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button->accessibleName(), QString("Preview"));
        action->setChecked(true);
        QVERIFY(button->isChecked());
        // The form must be shown for the mouse click to reach the button.
        form.show();
        // The click unchecks the action, and the button follows the action's state.
        QTest::mouseClick(button, Qt::LeftButton);  // a second click releases it
        QVERIFY(!action->isChecked());
        QVERIFY(!button->isChecked());
        button->resize(40, 20);
        // Resized to 40×20 the button comes out 40×40, so it stays square.
        QCOMPARE(button->size(), QSize(40, 40));
    }

    void disabledSpeedButtonDrawsTheDisabledImageOrAGreyedOne() {
        QWidget form;
        auto* action = new TkvAction(&form, "ConvertAction", "Convert");
        action->setIcon(FilledIcon(Qt::red));
        auto* button = new TkvSpeedButton(&form, "ConvertSpeedButton");
        button->SetAction(action);
        action->setEnabled(false);
        QVERIFY(!button->isEnabled());
        // Without a disabled image, the pixmap for the disabled state is derived from the red one
        // and must differ from pure red.
        const QColor greyed = CentreColour(button->icon().pixmap(QSize(16, 16), QIcon::Disabled));
        QVERIFY(greyed != QColor(Qt::red));
        // A disabled image set on the action takes over the disabled state, while the normal state
        // keeps the red image.
        action->SetDisabledIcon(FilledIcon(Qt::blue));
        QCOMPARE(CentreColour(button->icon().pixmap(QSize(16, 16), QIcon::Disabled)), QColor(Qt::blue));
        QCOMPARE(CentreColour(button->icon().pixmap(QSize(16, 16), QIcon::Normal)), QColor(Qt::red));
    }

    // Each current node's control is moved into the frame panel and shown, the previous one is
    // hidden, and OnCheckFrame runs for each node that becomes current.
    void treeViewShowsTheCurrentNodesControlInItsFramePanel() {
        QWidget form;
        auto* panel = new TkvTreePanel(&form, "FramePanel");
        auto* tree = new TkvTreeView(&form, "SettingsTreeView");
        tree->SetFramePanel(panel);
        auto* first = new QTreeWidgetItem(tree, QStringList{"First"});
        auto* second = new QTreeWidgetItem(tree, QStringList{"Second"});
        // QPointer turns null when the widget is deleted, which shows that DeleteNode also deletes
        // the node's control.
        QPointer<QWidget> firstPage = new QWidget;
        QPointer<QWidget> secondPage = new QWidget;
        tree->SetNodeControl(first, firstPage);
        tree->SetNodeControl(second, secondPage);
        QList<QTreeWidgetItem*> checked;
        tree->SetOnCheckFrame([&](TkvTreeView&, QTreeWidgetItem* node) { checked << node; });
        form.show();
        tree->setCurrentItem(first);
        QCOMPARE(firstPage->parentWidget(), static_cast<QWidget*>(panel));
        QVERIFY(firstPage->isVisible());
        tree->setCurrentItem(second);
        QVERIFY(!firstPage->isVisible());
        QVERIFY(secondPage->isVisible());
        QCOMPARE(checked, (QList<QTreeWidgetItem*>{first, second}));
        tree->DeleteNode(second);
        QVERIFY(secondPage.isNull());
        QVERIFY(!firstPage.isNull());
        QCOMPARE(tree->NodeTexts(), QStringList{"First"});
    }

    void toolbarPlacesSpeedButtonsOneAfterAnother_data() {
        QTest::addColumn<QSize>("toolbarSize");
        QTest::addColumn<QPoint>("secondPlace");
        // Wider than tall lays buttons out to the right: the second starts at 2 + 24 = 26 on x;
        // taller than wide puts it at 26 on y.
        QTest::newRow("wider than tall: to the right") << QSize(200, 28) << QPoint(26, 2);
        QTest::newRow("taller than wide: below") << QSize(28, 200) << QPoint(2, 26);
    }
    void toolbarPlacesSpeedButtonsOneAfterAnother() {
        QFETCH(QSize, toolbarSize);
        QFETCH(QPoint, secondPlace);
        QWidget form;
        auto* toolbar = new TkvToolbar(&form, "MainToolbar");
        toolbar->resize(toolbarSize);
        QCOMPARE(toolbar->ButtonDistance(), 2);
        auto* first = new TkvSpeedButton(&form, "FirstSpeedButton");
        auto* second = new TkvSpeedButton(&form, "SecondSpeedButton");
        toolbar->AddSpeedButton(first);
        toolbar->AddSpeedButton(second);
        // The first button sits at the button distance of 2 from both edges.
        QCOMPARE(first->pos(), QPoint(2, 2));
        QCOMPARE(second->pos(), secondPlace);
    }

    void panelAndMemoDoNotShowTheirNames() {
        QWidget form;
        auto* panel = new TkvPanel(&form, "StatusPanel");
        panel->setFrameShape(QFrame::Box);
        auto* memo = new TkvMemo(&form, "LogMemo");
        // Finishing the load clears the panel caption, removes the Box frame, switches on
        // ConstraintAuto and leaves the memo empty, so neither control shows its name.
        FinishLoading(&form);
        QVERIFY(panel->Caption().isEmpty());
        QCOMPARE(panel->frameShape(), QFrame::NoFrame);
        QVERIFY(panel->ConstraintAuto());
        QVERIFY(memo->toPlainText().isEmpty());
    }

    void exportJpgWritesEachActionImageOnceAsBitmapAndJpeg() {
        // The -ExportJpg argument makes each action with an icon write its image as a .jpg and a
        // .bmp under Jpg/Action.
        test_support::ScratchGeneralUnit unit({"-ExportJpg"});
        QWidget form;
        auto* convert = new TkvAction(&form, "ConvertAction", "Convert");
        convert->setIcon(FilledIcon(QColor(200, 30, 30)));
        new TkvAction(&form, "CancelAction", "Cancel");  // no image: nothing written
        FinishLoading(&form);
        const auto folder = unit.Dir() / "Jpg" / "Action";
        // QTRY_VERIFY keeps polling the event loop, since the file appears only after
        // FinishLoading has returned.
        QTRY_VERIFY(std::filesystem::exists(folder / "ConvertAction.jpg"));
        QVERIFY(std::filesystem::exists(folder / "ConvertAction.bmp"));
        QVERIFY(!std::filesystem::exists(folder / "CancelAction.jpg"));
        std::ifstream jpeg(folder / "ConvertAction.jpg", std::ios::binary);
        std::string bytes(2, '\0');
        jpeg.read(bytes.data(), 2);
        // The first two bytes must match the JPEG and BMP file signatures.
        QCOMPARE(bytes, std::string("\xFF\xD8"));
        std::ifstream bmp(folder / "ConvertAction.bmp", std::ios::binary);
        bmp.read(bytes.data(), 2);
        QCOMPARE(bytes, std::string("BM"));
        // Once per action and run: loading again writes nothing new.
        std::filesystem::remove(folder / "ConvertAction.jpg");
        // Once the file is deleted, a second Loaded call must not write it again, because the
        // export happens once per action and run.
        convert->Loaded();
        QTest::qWait(20);
        QVERIFY(!std::filesystem::exists(folder / "ConvertAction.jpg"));
    }

    void withoutExportJpgNoImageIsWritten() {
        test_support::ScratchGeneralUnit unit;
        QWidget form;
        auto* convert = new TkvAction(&form, "ConvertAction", "Convert");
        convert->setIcon(FilledIcon(Qt::red));
        FinishLoading(&form);
        // The 20 ms wait gives any pending export a chance to run before the check.
        QTest::qWait(20);
        QVERIFY(!std::filesystem::exists(unit.Dir() / "Jpg" / "Action" / "ConvertAction.jpg"));
    }

    void anActionNameThatCouldLeaveTheFolderExportsNothing() {
        test_support::ScratchGeneralUnit unit;
        TkvAction action(nullptr, "../Escape", "Escape");
        action.setIcon(FilledIcon(Qt::red));
        // A name with a parent-directory component makes ExportImage return false and write
        // nothing outside the target folder.
        QVERIFY(!action.ExportImage(QString::fromStdString((unit.Dir() / "out").string())));
        QVERIFY(!std::filesystem::exists(unit.Dir() / "Escape.jpg"));
    }
};

QTEST_MAIN(OtherControlsTest)
#include "OtherControlsTest.moc"
