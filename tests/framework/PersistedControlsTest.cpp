// SPDX-License-Identifier: GPL-3.0-or-later
// The persisted controls against a real configuration file: when they write, what they load, and the
// keys they use.
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

#include "FrameworkTestSupport.h"
#include "TkvAction.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvRadioGroup.h"
#include "TkvScrollBar.h"
#include "TkvValue.h"
#include "persisted/RemanentRegistry.h"

using namespace camvex;

// init builds a fresh general unit and a form named camvexAVIForm for each test; cleanup destroys
// the form first, so controls write their values while the configuration file is still open.
class PersistedControlsTest : public QObject {
    Q_OBJECT

private:
    // Held in unique_ptr so tests can destroy the form, and with it the controls, before reading
    // what was written.
    std::unique_ptr<test_support::ScratchGeneralUnit> unit_;
    std::unique_ptr<QWidget> form_;

    // The raw pointer is used only as a parent; form_ keeps ownership.
    QWidget* Form() { return form_.get(); }
    // Loads the form and restores every registered control, as the main window does at start-up.
    void LoadAndRestore() {
        FinishLoading(form_.get());
        // Loading alone restores nothing; RestoreRemanentValues loads the registered controls'
        // stored values.
        RestoreRemanentValues();
    }
    void ShowAndActivate() {
        // Focus and typed keys need a shown, active window.
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    // Returns "<missing>" when the key is absent, matching the default ScratchGeneralUnit::Stored
    // passes.
    std::string Stored(const char* section, const char* key) { return unit_->Stored(section, key); }

private slots:
    void init() {
        unit_ = std::make_unique<test_support::ScratchGeneralUnit>();
        form_ = std::make_unique<QWidget>();
        form_->setObjectName("camvexAVIForm");
    }
    void cleanup() {
        form_.reset();
        unit_.reset();
    }

    // A user-style change marks the box Modified but is written only when the box is destroyed,
    // under "Boolean" with a form.control key.
    void checkBoxChangedAndNeverLeftIsWrittenWhenDestroyed() {
        auto* group = new QGroupBox("Options", Form());
        auto* box = new TkvCheckBox(group, "PreviewCheckBox", "Preview");
        box->SetRemanent(true);
        QCOMPARE(box->accessibleName(), QString("Preview"));
        LoadAndRestore();
        box->setChecked(true);
        QVERIFY(box->Modified());
        QCOMPARE(Stored("Boolean", "camvexAVIForm.PreviewCheckBox"), std::string("<missing>"));
        form_.reset();
        // Keyed by the form, not by the group box it sits in.
        QCOMPARE(Stored("Boolean", "camvexAVIForm.PreviewCheckBox"), std::string("1"));
    }

    void checkBoxLoadsItsValueWithoutCountingItAsAChange() {
        unit_->Store("Boolean", "camvexAVIForm.SkipCheckBox", "1");
        auto* box = new TkvCheckBox(Form(), "SkipCheckBox", "Skip");
        box->SetRemanent(true);
        // A change made before loading finishes is not counted as Modified, and loading the stored
        // "1" isn't either.
        box->setChecked(false);  // the form's own set-up, while loading
        QVERIFY(!box->Modified());
        LoadAndRestore();
        QVERIFY(box->isChecked());
        QVERIFY(!box->Modified());
    }

    // Switching Remanent off after loading unregisters the box at once, so UnregisterRemanent
    // finds nothing left to remove and later restores skip it.
    void remanentSwitchedOffAfterLoadingLeavesTheRegistryAtOnce() {
        auto* box = new TkvCheckBox(Form(), "PreviewCheckBox", "Preview");
        box->SetRemanent(true);
        FinishLoading(Form());
        box->SetRemanent(false);
        QVERIFY(!UnregisterRemanent(box));
        unit_->Store("Boolean", "camvexAVIForm.PreviewCheckBox", "1");
        RestoreRemanentValues();
        QVERIFY(!box->isChecked());
        // Switched on again after loading: still left out.
        box->SetRemanent(true);
        RestoreRemanentValues();
        QVERIFY(!box->isChecked());
    }

    // The stored 30 equals the current position, so restoring emits no valueChanged and runs no
    // handler.
    void scrollBarWithTheStoredPositionRunsNoChangeHandler() {
        auto* bar = new TkvScrollBar(Form(), "PauseBar");
        bar->setRange(0, 100);
        bar->setValue(30);
        bar->SetRemanent(true);
        int handlerRuns = 0;
        bar->SetOnChange([&] { ++handlerRuns; });
        QSignalSpy changes(bar, &QScrollBar::valueChanged);
        unit_->Store("Integer", "camvexAVIForm.PauseBar", "30");
        LoadAndRestore();
        QCOMPARE(handlerRuns, 0);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!bar->Modified());
    }

    // The stored 5000 is clamped to the maximum of 100; moving from 0 to 100 runs the handler
    // once, but a restore never counts as Modified.
    void scrollBarClampsAStoredPositionOutsideItsRange() {
        auto* bar = new TkvScrollBar(Form(), "PauseBar");
        bar->setRange(0, 100);
        bar->SetRemanent(true);
        int handlerRuns = 0;
        bar->SetOnChange([&] { ++handlerRuns; });
        unit_->Store("Integer", "camvexAVIForm.PauseBar", "5000");
        LoadAndRestore();
        QCOMPARE(bar->value(), 100);
        QCOMPARE(handlerRuns, 1);
        QVERIFY(!bar->Modified());
    }

    void scrollBarPageKeysMoveByTheLargeStep() {
        auto* bar = new TkvScrollBar(Form(), "PauseBar");
        bar->setRange(0, 100);
        bar->setPageStep(25);
        bar->setValue(90);
        LoadAndRestore();
        // PageDown moves down by the page step, 90 - 25 = 65; two PageUps give 65 + 25 = 90 and
        // then 115, clamped to 100.
        QTest::keyClick(bar, Qt::Key_PageDown);
        QCOMPARE(bar->value(), 65);
        QTest::keyClick(bar, Qt::Key_PageUp);
        QTest::keyClick(bar, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 100);
    }

    void valueShowsItsNumberAndUnitAndPersistsItsSlider() {
        auto* value = new TkvValue(Form(), "FrameRateValue", "Framerate");
        value->SetValueMin(1);
        value->SetValueMax(30);
        value->SetValue(10);
        value->SetValueUnit("fps");
        int changes = 0;
        value->SetOnValueChange([&](TkvValue&) { ++changes; });
        // The value control persists through its child scroll bar named "ScrollBar", so the key is
        // "camvexAVIForm.FrameRateValue.ScrollBar" in the Integer section.
        QCOMPARE(value->ScrollBar()->objectName(), QString("ScrollBar"));
        LoadAndRestore();
        // The value change event fires once when loading ends and then once for each SetValue, and
        // the display reads number, space, unit.
        QCOMPARE(changes, 1);  // the end of loading
        QCOMPARE(value->DisplayText(), QString("10 fps"));
        QCOMPARE(value->ScrollBar()->value(), 10);
        value->SetValue(25);
        QCOMPARE(changes, 2);
        QCOMPARE(value->DisplayText(), QString("25 fps"));
        form_.reset();
        QCOMPARE(Stored("Integer", "camvexAVIForm.FrameRateValue.ScrollBar"), std::string("25"));
    }

    // The stored 0 lies below the minimum of 1, so the value comes back as 1; with no unit set the
    // display is "1 " with a trailing space.
    void valueWithMinimumOneComesBackAtOneFromAStoredZero() {
        unit_->Store("Integer", "camvexAVIForm.FrameRateValue.ScrollBar", "0");
        auto* value = new TkvValue(Form(), "FrameRateValue", "Framerate");
        value->SetValueMin(1);
        value->SetValueMax(30);
        value->SetValue(10);
        LoadAndRestore();
        QCOMPARE(value->Value(), 1);
        QCOMPARE(value->DisplayText(), QString("1 "));
    }

    // Finishing the load fires one change; restoring the same stored 75 fires none.
    void valueLoadedWithItsStoredPositionFiresNoValueChange() {
        unit_->Store("Integer", "camvexAVIForm.QualityValue.ScrollBar", "75");
        auto* value = new TkvValue(Form(), "QualityValue", "Quality");
        value->SetValue(75);
        int changes = 0;
        value->SetOnValueChange([&](TkvValue&) { ++changes; });
        FinishLoading(Form());
        QCOMPARE(changes, 1);
        RestoreRemanentValues();
        QCOMPARE(changes, 1);
    }

    void valueRangeRulesAndTheUnclampedEnd() {
        auto* value = new TkvValue(Form(), "PauseValue", "Pause");
        value->SetValueMin(0);
        value->SetValueMax(30);
        value->SetValue(30);
        value->SetOnGetValueDisplay([](TkvValue&, QString& text) { text = "<" + text + ">"; });
        LoadAndRestore();
        // A minimum that is not below the maximum, or a maximum that is not above the minimum, is
        // refused and the old bound stays.
        value->SetValueMin(40);  // not below ValueMax: refused
        QCOMPARE(value->ValueMin(), 0);
        value->SetValueMax(-5);  // not above ValueMin: refused
        QCOMPARE(value->ValueMax(), 30);
        // The slider already stands at its end: nothing moves, the number stays unclamped.
        value->SetValue(500);
        QCOMPARE(value->Value(), 500);
        QCOMPARE(value->DisplayText(), QString("<500 >"));
        // From 10 the slider can move, so the same 500 is clamped to the maximum of 30.
        value->SetValue(10);
        value->SetValue(500);
        QCOMPARE(value->Value(), 30);
    }

    void valueTurnsGreyWhenDisabled() {
        auto* value = new TkvValue(Form(), "CPUPauseValue", "CPU pause");
        LoadAndRestore();
        // Disabling turns the label's text grey (128,128,128) and disables the slider; enabling
        // makes it black again.
        value->setEnabled(false);
        QCOMPARE(value->ValueLabel()->palette().color(QPalette::Disabled, QPalette::WindowText),
                 QColor(128, 128, 128));
        QVERIFY(!value->ScrollBar()->isEnabled());
        value->setEnabled(true);
        QCOMPARE(value->ValueLabel()->palette().color(QPalette::Active, QPalette::WindowText),
                 QColor(Qt::black));
    }

    // With Remanent off the slider is not registered, so destroying the form writes nothing for
    // it.
    void valueRemanentOffUnregistersItsSlider() {
        auto* value = new TkvValue(Form(), "PauseValue", "Pause");
        value->SetRemanent(false);
        LoadAndRestore();
        QVERIFY(!UnregisterRemanent(value->ScrollBar()));
        value->SetValue(7);
        form_.reset();
        QCOMPARE(Stored("Integer", "camvexAVIForm.PauseValue.ScrollBar"), std::string("<missing>"));
    }

    // Before its value is restored the edit writes nothing; after the restore, a text set without
    // focus is written at once.
    void editWritesOnlyAfterItsValueWasLoaded() {
        auto* edit = new TkvEdit(Form(), "SourceDirEdit");
        edit->SetRemanent(true);
        FinishLoading(Form());
        edit->setText("/before/restore");
        QCOMPARE(Stored("String", "camvexAVIForm.SourceDirEdit"), std::string("<missing>"));
        RestoreRemanentValues();
        QCOMPARE(edit->text(), QString("/before/restore"));  // nothing stored: the current text stays
        edit->setText("/data/scenes");  // set by the program without focus: written at once
        QCOMPARE(Stored("String", "camvexAVIForm.SourceDirEdit"), std::string("/data/scenes"));
    }

    // Typed text is not written keystroke by keystroke but when the edit is destroyed with the
    // form.
    void editTypedTextIsWrittenWhenTheWindowGoes() {
        auto* edit = new TkvEdit(Form(), "DestDirEdit");
        edit->SetRemanent(true);
        LoadAndRestore();
        ShowAndActivate();
        edit->setFocus();
        QVERIFY(edit->hasFocus());
        QTest::keyClicks(edit, "/out");
        QCOMPARE(Stored("String", "camvexAVIForm.DestDirEdit"), std::string("<missing>"));
        form_.reset();
        QCOMPARE(Stored("String", "camvexAVIForm.DestDirEdit"), std::string("/out"));
    }

    // Stored text is read as two-digit pairs: an odd trailing digit is dropped, and a pair that is
    // not hexadecimal empties the whole result.
    void cryptEdit_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("abc") << "606060"
                             << "abc";
        QTest::newRow("odd length loses the last character") << "6060606"
                                                             << "abc";
        QTest::newRow("a pair that is not hexadecimal empties it") << "60zz60"
                                                                   << "";
    }
    void cryptEdit() {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        unit_->Store("String", "camvexAVIForm.PasswordEdit", stored.toStdString());
        // The initial "typed before" is always replaced by the loaded text, even when that text is
        // empty.
        auto* edit = new TkvEdit(Form(), "PasswordEdit", "typed before");
        edit->SetRemanent(true);
        edit->SetRemanentCrypt(true);
        LoadAndRestore();
        QCOMPARE(edit->text(), loaded);
        // Clearing first ensures setting "abc" is a change even when "abc" was loaded; it is then
        // written encoded as "606060".
        edit->clear();
        edit->setText("abc");
        QCOMPARE(Stored("String", "camvexAVIForm.PasswordEdit"), std::string("606060"));
    }

    void editArrowsAndEnterMoveTheFocus() {
        auto* first = new TkvEdit(Form(), "FirstEdit");
        auto* second = new TkvEdit(Form(), "SecondEdit");
        LoadAndRestore();
        ShowAndActivate();
        first->setFocus();
        // Down and Return move the focus to the next edit, Up to the previous one, in creation
        // order.
        QTest::keyClick(first, Qt::Key_Down);
        QVERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Up);
        QVERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(second->hasFocus());
    }

    void enterGoesToTheDefaultButtonUnlessEnterIsTab_data() {
        QTest::addColumn<bool>("enterIsTab");
        QTest::newRow("default button takes Enter") << false;
        QTest::newRow("EnterIsTab keeps it") << true;
    }
    // Return in the edit clicks the dialog's default button unless EnterIsTab is set, in which
    // case it moves the focus to the next edit instead.
    void enterGoesToTheDefaultButtonUnlessEnterIsTab() {
        QFETCH(bool, enterIsTab);
        QDialog dialog;
        dialog.setObjectName("FormSelectDir");
        auto* edit = new TkvEdit(&dialog, "DirEdit");
        edit->SetEnterIsTab(enterIsTab);
        auto* other = new TkvEdit(&dialog, "OtherEdit");
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        int accepted = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++accepted; });
        FinishLoading(&dialog);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(accepted, enterIsTab ? 0 : 1);
        if (enterIsTab) QVERIFY(other->hasFocus());
    }

    // The same rule as for edits applies: nothing is written before the restore, and afterwards
    // the item text, not its index, is written.
    void comboBoxWritesOnlyAfterItsValueWasLoaded() {
        auto* combo = new TkvComboBox(Form(), "CodecComboBox");
        combo->SetRemanent(true);
        combo->addItems({"MJPEG", "Uncompressed"});
        FinishLoading(Form());
        combo->setCurrentIndex(1);
        QCOMPARE(Stored("String", "camvexAVIForm.CodecComboBox"), std::string("<missing>"));
        RestoreRemanentValues();
        QCOMPARE(combo->currentText(), QString("Uncompressed"));
        combo->setCurrentIndex(0);
        QCOMPARE(Stored("String", "camvexAVIForm.CodecComboBox"), std::string("MJPEG"));
    }

    void comboBoxLoad_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::addColumn<QStringList>("itemsAfter");
        QTest::addColumn<QString>("selected");
        QTest::newRow("stored text not among the items is appended")
            << QStringList{"MJPEG", "Uncompressed"} << "XviD" << QStringList{"MJPEG", "Uncompressed", "XviD"}
            << "XviD";
        QTest::newRow("compared without regard to case")
            << QStringList{"MJPEG", "Uncompressed"} << "uncompressed" << QStringList{"MJPEG", "Uncompressed"}
            << "Uncompressed";
        QTest::newRow("nothing stored keeps the current item")
            << QStringList{"MJPEG", "Uncompressed"} << "" << QStringList{"MJPEG", "Uncompressed"} << "MJPEG";
        QTest::newRow("nothing stored and no text gives an empty item")
            << QStringList{} << "" << QStringList{""} << "";
    }
    // In every row the selection is compared by the position of the expected text in the final
    // item list, and Restored must be true after loading.
    void comboBoxLoad() {
        QFETCH(QStringList, items);
        QFETCH(QString, stored);
        QFETCH(QStringList, itemsAfter);
        QFETCH(QString, selected);
        if (!stored.isEmpty()) unit_->Store("String", "camvexAVIForm.CodecComboBox", stored.toStdString());
        auto* combo = new TkvComboBox(Form(), "CodecComboBox");
        combo->SetRemanent(true);
        combo->addItems(items);
        LoadAndRestore();
        QStringList actual;
        for (int i = 0; i < combo->count(); ++i) actual << combo->itemText(i);
        QCOMPARE(actual, itemsAfter);
        QCOMPARE(combo->currentIndex(), static_cast<int>(itemsAfter.indexOf(selected)));
        QVERIFY(combo->Restored());
    }

    // An editable combo box writes its edit text at once when the program sets it.
    void comboBoxInEditStyleWritesItsEditText() {
        auto* combo = new TkvComboBox(Form(), "PathComboBox");
        combo->setEditable(true);
        combo->SetRemanent(true);
        LoadAndRestore();
        combo->setEditText("/mnt/archive");
        QCOMPARE(Stored("String", "camvexAVIForm.PathComboBox"), std::string("/mnt/archive"));
    }

    // A change by the program writes "1" or "0" at once and fires OnCheckTrue or OnCheckFalse
    // once; setting the same state again or changing another property fires nothing.
    void actionSwitchedByTheProgramWritesAtOnceAndFiresOnce() {
        auto* action = new TkvAction(Form(), "OneAVIPerDayAction", "One AVI per day");
        action->setCheckable(true);
        action->SetRemanent(true);
        int trues = 0;
        int falses = 0;
        action->SetOnCheckTrue([&](TkvAction& sender) {
            QCOMPARE(&sender, action);
            ++trues;
        });
        action->SetOnCheckFalse([&](TkvAction&) { ++falses; });
        LoadAndRestore();
        action->setChecked(true);
        QCOMPARE(Stored("Boolean", "camvexAVIForm.OneAVIPerDayAction"), std::string("1"));
        QCOMPARE(trues, 1);
        action->setChecked(true);
        action->setText("renamed");  // another property change
        QCOMPARE(trues, 1);
        action->setChecked(false);
        QCOMPARE(Stored("Boolean", "camvexAVIForm.OneAVIPerDayAction"), std::string("0"));
        QCOMPARE(falses, 1);
    }

    // Loading fires OnCheckTrue but never writes, so the stored "2" stays as it was and is not
    // rewritten as "1".
    void actionLoadFiresItsEventButNeverWrites() {
        unit_->Store("Boolean", "camvexAVIForm.RealtimeAction", "2");  // any value but 0 reads as true
        auto* action = new TkvAction(Form(), "RealtimeAction", "Realtime");
        action->setCheckable(true);
        action->SetRemanent(true);
        int trues = 0;
        action->SetOnCheckTrue([&](TkvAction&) { ++trues; });
        LoadAndRestore();
        QVERIFY(action->isChecked());
        QCOMPARE(trues, 1);
        QCOMPARE(Stored("Boolean", "camvexAVIForm.RealtimeAction"), std::string("2"));
        QVERIFY(action->isEnabled());
    }

    // The radio group stores its selected index as an integer; loading does not count as Modified,
    // a click does, and the new index is written when the form is destroyed.
    void radioGroupPersistsItsSelectedIndex() {
        unit_->Store("Integer", "camvexAVIForm.ModeRadioGroup", "1");
        auto* group = new TkvRadioGroup(Form(), "ModeRadioGroup", "Mode");
        group->SetItems({"Files", "Days", "Weeks"});
        group->SetRemanent(true);
        LoadAndRestore();
        QCOMPARE(group->ItemIndex(), 1);
        QVERIFY(group->Button(1)->isChecked());
        QVERIFY(!group->Modified());
        ShowAndActivate();
        QTest::mouseClick(group->Button(2), Qt::LeftButton);
        QCOMPARE(group->ItemIndex(), 2);
        QVERIFY(group->Modified());
        form_.reset();
        QCOMPARE(Stored("Integer", "camvexAVIForm.ModeRadioGroup"), std::string("2"));
    }

    // After shutdown there is no configuration file, so the write triggered by destroying the
    // modified box fails; the error reaches the framework error handler instead of escaping from
    // Qt's event handling.
    void aWriteThatFailsInsideQtEventHandlingIsReportedNotThrown() {
        auto* box = new TkvCheckBox(Form(), "PreviewCheckBox", "Preview");
        box->SetRemanent(true);
        LoadAndRestore();
        box->setChecked(true);
        std::string reported;
        SetFrameworkErrorHandler([&](const std::string& message) { reported = message; });
        kvGeneralShutDown();  // no configuration file any more
        form_.reset();
        // The handler is cleared again so later tests get the default reporting.
        SetFrameworkErrorHandler({});
        QCOMPARE(reported, std::string("kvGeneral.CfgIniFile=nil"));
    }
};

QTEST_MAIN(PersistedControlsTest)
#include "PersistedControlsTest.moc"
