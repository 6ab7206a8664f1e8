// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start: its components, first-start defaults, stored values, the "Start" switch,
// and that settings reach the configuration file.

#include <QAbstractButton>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <ostream>

#include <QSignalSpy>
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "TkvGroupBox.h"
#include "TkvLabel.h"
#include "TkvMemo.h"
#include "TkvPageControl.h"
#include "TkvSkinGauge.h"
#include "TkvValue.h"

#include "FormConversionSettings.h"
#include "WindowFixture.h"
#include "WindowMessages.h"
#include "compressor/CompressorList.h"
#include "config/SettingsTable.h"
#include "persisted/WindowSettings.h"

namespace camvex::windowtest {
namespace {

using MainWindow = WindowTest;

// Pairs a component's object name with the geometry it must have within its page; for
// AutoRestartCheckBox and PauseValue the geometry is within RestartGroupBox instead.
struct Placement {
    const char* name;
    QRect geometry;  // within its page (the restart group for the two controls inside it)
};

// GoogleTest calls this to print a parameter, so a failing instance is reported by the component's
// name rather than as raw bytes of the struct.
void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

// Twenty-one components, each checked by its own instance of the test below; a geometry is the
// exact rectangle (x, y, width, height) the widget reports relative to its parent.
const Placement kPlacements[] = {
    {"SourceDirEdit", {10, 26, 300, 20}},         {"kvSpeedButton1", {316, 22, 24, 24}},
    {"DestDirEdit", {10, 64, 300, 20}},           {"kvSpeedButton2", {316, 60, 24, 24}},
    {"ConvertButton", {10, 108, 150, 25}},        {"kvButton1", {160, 108, 150, 25}},
    {"SceneGauge", {10, 169, 249, 20}},           {"FileGauge", {10, 191, 249, 20}},
    {"PreviewCheckBox", {10, 254, 150, 25}},      {"PreviewPaintBox", {10, 284, 160, 120}},
    {"CodecComboBox", {8, 20, 383, 20}},          {"FrameRateValue", {10, 66, 150, 60}},
    {"QualityValue", {10, 136, 150, 60}},         {"SkipCheckBox", {10, 8, 350, 25}},
    {"UseTimeStampCheckBox", {10, 41, 350, 25}},  {"RealtimeCheckBox", {10, 73, 350, 25}},
    {"OneAVIPerDayCheckBox", {10, 106, 350, 25}}, {"RestartGroupBox", {10, 148, 350, 127}},
    {"AutoRestartCheckBox", {10, 28, 329, 25}},   {"PauseValue", {12, 58, 150, 60}},
    {"CPUPauseValue", {10, 287, 150, 60}},
};

// Combines the window fixture with one Placement parameter per test instance.
class ComponentPlacement : public WindowTest, public ::testing::WithParamInterface<Placement> {};

// Looks the widget up by object name among all of the form's descendants, so nesting in pages or
// group boxes does not matter; it must exist, sit exactly at the listed rectangle and carry a
// non-empty accessible name.
TEST_P(ComponentPlacement, StandsWhereTheArrangementPutsIt) {
    TcamvexAVIForm& form = StartWindow();
    auto* widget = form.findChild<QWidget*>(GetParam().name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), GetParam().geometry);
    EXPECT_FALSE(widget->accessibleName().isEmpty());
}

// Expands into one test per entry of kPlacements.
INSTANTIATE_TEST_SUITE_P(MainWindow, ComponentPlacement, ::testing::ValuesIn(kPlacements));

// No configuration file is written first, so every value shown comes from the first-start
// defaults.
TEST_F(MainWindow, FirstStartShowsTheInitialValues) {
    TcamvexAVIForm& form = StartWindow();
    EXPECT_EQ(form.objectName(), "camvexAVIForm");
    EXPECT_EQ(form.windowTitle(), "camvex AVI Converter");
    EXPECT_EQ(form.size(), QSize(409, 447));
    ASSERT_EQ(form.PageControl->count(), 4);
    const char* pages[] = {"Main", "Codec", "Properties", "Log"};
    for (int page = 0; page < 4; ++page) EXPECT_EQ(form.PageControl->tabText(page), pages[page]);
    EXPECT_EQ(form.PageControl->currentWidget(), form.MainTabSheet);

    // The program folder's parent with its separator, and that followed by "AVI".
    const std::string parent = Scratch().string() + "/";
    // With a scratch folder such as /tmp/s, the source reads "/tmp/s/" and the destination
    // "/tmp/s/AVI", with no separator added between the two.
    EXPECT_EQ(form.SourceDirEdit->text().toStdString(), parent);
    EXPECT_EQ(form.DestDirEdit->text().toStdString(), parent + "AVI");

    // The first codec, and no empty item for the missing stored text.
    ASSERT_FALSE(CompressorList().empty());
    // An item count equal to the compressor list's size shows that no extra item was added for the
    // absent stored codec text; a stored unknown text adds one, as the test further down shows.
    EXPECT_EQ(form.CodecComboBox->count(), static_cast<int>(CompressorList().size()));
    EXPECT_EQ(form.CodecComboBox->currentIndex(), 0);
    EXPECT_EQ(form.SelectedCompressor(), CompressorList().front().get());

    // Each setting names its check box, so the loop finds it by that name and checks the initial
    // state, the caption, and that the caption also serves as the accessible name.
    for (const settings::BoolSetting* setting :
         {&settings::kPreview, &settings::kSkipExisting, &settings::kUseTimeStamp, &settings::kRealtime,
          &settings::kOneAviPerDay, &settings::kAutoRestart}) {
        auto* checkBox = form.findChild<TkvCheckBox*>(setting->component);
        ASSERT_NE(checkBox, nullptr) << setting->component;
        EXPECT_EQ(checkBox->isChecked(), setting->initial) << setting->component;
        EXPECT_EQ(checkBox->text(), setting->caption);
        EXPECT_EQ(checkBox->accessibleName(), setting->caption);
    }
    // Each value control must show its setting's initial value, range and caption, and display the
    // value followed by a space and its unit.
    for (const settings::IntegerSetting* setting :
         {&settings::kFrameRate, &settings::kQuality, &settings::kRestartPause, &settings::kCpuPause}) {
        auto* value = form.findChild<TkvValue*>(setting->component);
        ASSERT_NE(value, nullptr) << setting->component;
        EXPECT_EQ(value->Value(), setting->initial);
        EXPECT_EQ(value->ValueMin(), setting->minimum);
        EXPECT_EQ(value->ValueMax(), setting->maximum);
        EXPECT_EQ(value->Caption(), setting->caption);
        EXPECT_EQ(value->DisplayText(), QString::number(setting->initial) + " " + setting->unit);
    }
    EXPECT_EQ(form.FrameRateValue->DisplayText(), "10 fps");
    EXPECT_EQ(form.RestartGroupBox->title(), "Automatic restart of conversion");

    // The four run labels are empty, the gauges at 0 of 100 and saying so, Convert enabled, Cancel not, the
    // timer off.
    for (TkvLabel* label :
         {form.SourceSizeLabel, form.DestSizeLabel, form.CurrentSourceLabel, form.CurrentDestinationLabel})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    // Both gauges start at 0 of 100 and show their percentage as text.
    for (TkvSkinGauge* gauge : {form.SceneGauge, form.FileGauge}) {
        EXPECT_EQ(gauge->value(), 0);
        EXPECT_EQ(gauge->maximum(), 100);
        EXPECT_TRUE(gauge->isTextVisible());
        EXPECT_EQ(gauge->text(), "0%");
    }
    EXPECT_TRUE(form.ConvertAction->isEnabled());
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());  // no run to cancel
    EXPECT_FALSE(form.RestartTimer->isActive());
    EXPECT_EQ(form.ConvertButton->text(), "Convert");
    EXPECT_EQ(form.kvButton1->text(), "Cancel");
    EXPECT_EQ(form.ConvertButton->accessibleName(), "Convert");
    EXPECT_EQ(form.SourceLabel->buddy(), form.SourceDirEdit);
    EXPECT_EQ(form.SourceDirEdit->accessibleName(), "Source Directory");
    EXPECT_EQ(form.DestDirEdit->accessibleName(), "Destination Directory");
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());
    // Both selection actions show the one 16 x 16 picture.
    EXPECT_FALSE(form.SelectSourceAction->icon().isNull());
    // An equal cache key means both actions hold the same icon data, not two separate copies of
    // one picture.
    EXPECT_EQ(form.SelectSourceAction->icon().cacheKey(), form.SelectDestAction->icon().cacheKey());
}

// The arranged size is also the minimum: growing is passed on to the page control and the log
// memo, shrinking is refused.
TEST_F(MainWindow, ThePagesAndTheLogGrowWithTheWindowButNotBelowTheArrangedSize) {
    TcamvexAVIForm& form = StartWindow();
    EXPECT_EQ(form.minimumSize(), QSize(409, 447));
    form.PageControl->setCurrentWidget(form.LogTabSheet);
    form.resize(800, 600);
    QApplication::processEvents();
    // The page control fills the whole client area, and the memo fills its page, so both follow
    // the window's new size.
    EXPECT_EQ(form.PageControl->geometry(), form.rect());
    EXPECT_EQ(form.LogMemo->size(), form.LogTabSheet->size());
    EXPECT_GT(form.LogMemo->width(), 700);
    EXPECT_GT(form.LogMemo->height(), 500);
    // A request below the minimum is clamped, leaving the window at 409 x 447.
    form.resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(409, 447));
}

// Runs the same checks on both folder fields: a file is refused, a folder replaces the text.
TEST_F(MainWindow, AFolderDroppedOnAFolderFieldBecomesItsText) {
    TcamvexAVIForm& form = StartWindow();
    const auto folder = Scratch() / "dropped";
    std::filesystem::create_directories(folder);
    WriteText(Scratch() / "plain.txt", "x");
    for (TkvEdit* field : {form.SourceDirEdit, form.DestDirEdit}) {
        const QString before = field->text();
        // Sends a drag-enter and then the drop itself, and returns whether the drag-enter was
        // accepted; the drop is sent even when it was refused, so the unchanged text also shows
        // that a refused drop is ignored.
        const auto drop = [field](const std::filesystem::path& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            const bool accepted = enter.isAccepted();
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &dropped);
            return accepted;
        };
        // A plain file must be refused at drag-enter and leave the field's text as it was.
        EXPECT_FALSE(drop(Scratch() / "plain.txt"));  // a file is no folder
        EXPECT_EQ(field->text(), before);
        EXPECT_TRUE(drop(folder));
        EXPECT_EQ(field->text().toStdString(), folder.string());
    }
    // The destination folder can be opened from the field's context menu once it exists.
    EXPECT_EQ(form.OpenDestinationFolderAction->text(), "Open destination folder");
}

// Both cases, with and without a trailing separator, must give "/data/rec/AVI", so the separator
// is never doubled.
TEST_F(MainWindow, StoredSourceWithEmptyDestinationGetsAVIBelowIt) {
    struct Case {
        const char* storedSource;
        const char* expectedDest;
    };
    for (const Case& c : {Case{"/data/rec", "/data/rec/AVI"}, Case{"/data/rec/", "/data/rec/AVI"}}) {
        WriteText(ConfigFile(), std::string("[String]\ncamvexAVIForm.SourceDirEdit=") + c.storedSource +
                                    "\ncamvexAVIForm.DestDirEdit=\n");
        TcamvexAVIForm& form = StartWindow();
        EXPECT_EQ(form.SourceDirEdit->text(), c.storedSource);
        EXPECT_EQ(form.DestDirEdit->text(), c.expectedDest);
        // The window is destroyed and the units shut down before the file is read back, so the
        // check sees what was written at shutdown; destroying also frees the fixture for the next
        // case's window.
        DestroyWindow();
        Units::ShutDownAll();
        // The default is stored as the user's value.
        EXPECT_EQ(ReadWindowSettings(ConfigFile()).destDir, c.expectedDest);
    }
}

// Values are stored by type section and component name, with ".ScrollBar" after the name of each
// value control.
TEST_F(MainWindow, StoredValuesComeBack) {
    WriteText(ConfigFile(),
              "[Boolean]\ncamvexAVIForm.PreviewCheckBox=0\ncamvexAVIForm.OneAVIPerDayCheckBox=1\n"
              "[Integer]\ncamvexAVIForm.FrameRateValue.ScrollBar=25\n"
              "camvexAVIForm.PauseValue.ScrollBar=0\n");
    TcamvexAVIForm& form = StartWindow();
    EXPECT_FALSE(form.PreviewCheckBox->isChecked());
    EXPECT_TRUE(form.OneAVIPerDayCheckBox->isChecked());
    EXPECT_EQ(form.FrameRateValue->Value(), 25);
    EXPECT_EQ(form.PauseValue->Value(), 1);  // clamped into 1 ... 600
}

// A stored codec text that matches no installed compressor is kept as an extra combo item, yet
// selects no compressor; the source archive holds no valid data, but the run must stop before it
// is read.
TEST_F(MainWindow, AStoredCodecThatIsNotInstalledIsListedAndARunWithItWritesNothing) {
    const auto source = Scratch() / "rec";
    std::filesystem::create_directories(source);
    WriteText(source / "cam1.sce", "not read");
    WriteText(ConfigFile(),
              "[String]\ncamvexAVIForm.CodecComboBox=gone [A codec no longer installed]\n"
              "camvexAVIForm.SourceDirEdit=" +
                  source.string() + "\n");
    TcamvexAVIForm& form = StartWindow();
    EXPECT_EQ(form.CodecComboBox->currentText(), "gone [A codec no longer installed]");
    EXPECT_EQ(form.CodecComboBox->count(), static_cast<int>(CompressorList().size()) + 1);
    EXPECT_EQ(form.SelectedCompressor(), nullptr);
    // The spy is connected before the trigger, so an end signalled at once is still caught.
    QSignalSpy ended(&form, &TcamvexAVIForm::RunEnded);
    form.ConvertAction->trigger();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(form.LogMemo->toPlainText(), "No video codec selected");
    // The run wrote only its error line and created no destination folder below the source.
    EXPECT_FALSE(std::filesystem::exists(Scratch() / "rec" / "AVI"));
    EXPECT_TRUE(form.ConvertAction->isEnabled());
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());
}

// A command-line argument and whether it must start a run right after start-up.
struct SwitchCase {
    const char* argument;
    bool starts;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.argument; }

class StartSwitch : public WindowTest, public ::testing::WithParamInterface<SwitchCase> {};

// The file gauge tells the two outcomes apart: a run over an empty folder sets its maximum to 1,
// while without a run it keeps its default of 100.
TEST_P(StartSwitch, StartsOneRunAfterStartUp) {
    // An empty source folder: a run ends at once, leaving the file gauge at 0 of 1.
    std::filesystem::create_directories(Scratch() / "empty");
    WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + (Scratch() / "empty").string() + "\n");
    // The argument is passed to the window as its command line.
    TcamvexAVIForm& form = StartWindow({GetParam().argument});
    // Without a run this holds at once; with one, it waits for the run to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 10000));
    EXPECT_EQ(form.FileGauge->maximum(), GetParam().starts ? 1 : 100);
    // A run that found nothing says so.
    EXPECT_EQ(form.LogMemo->toPlainText().toStdString(),
              GetParam().starts ? "No scene archives in " + (Scratch() / "empty").string() : "");
}

TEST_F(MainWindow, ARunFromAMissingSourceFolderSaysSoOnTheLogPage) {
    const auto missing = Scratch() / "not-there";
    WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + missing.string() + "\n");
    TcamvexAVIForm& form = StartWindow();
    form.ConvertAction->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 10000));
    EXPECT_EQ(form.LogMemo->toPlainText().toStdString(), "Source folder not found: " + missing.string());
}

// A leading backslash, slash or hyphen is accepted, in any letter case; a bare "Start", or a
// longer word such as "-Starter", starts nothing.
INSTANTIATE_TEST_SUITE_P(MainWindow, StartSwitch,
                         ::testing::Values(SwitchCase{"\\Start", true}, SwitchCase{"/Start", true},
                                           SwitchCase{"-start", true}, SwitchCase{"/START", true},
                                           SwitchCase{"Start", false}, SwitchCase{"-Starter", false}));

// The source text is typed while the field keeps the focus, so it is never left before the window
// goes; destroying the window must still write it.
TEST_F(MainWindow, AValueBeingEditedWhenTheWindowClosesIsWritten) {
    TcamvexAVIForm& form = StartWindow();
    form.activateWindow();
    form.SourceDirEdit->setFocus();
    form.SourceDirEdit->selectAll();
    QTest::keyClicks(form.SourceDirEdit, "/typed/but/not/left");
    ASSERT_TRUE(form.SourceDirEdit->hasFocus());
    // The click flips the preview from its first-start state; the stored value is later expected
    // to be unchecked.
    form.PreviewCheckBox->click();
    form.FrameRateValue->SetValue(25);
    // The last item is chosen so the stored codec text differs from the first-start choice
    // whenever more than one codec is listed.
    form.CodecComboBox->setCurrentIndex(form.CodecComboBox->count() - 1);
    const std::string codec = form.CodecComboBox->currentText().toStdString();
    DestroyWindow();
    const PersistedWindowSettings stored = ReadWindowSettings(ConfigFile());
    EXPECT_EQ(stored.sourceDir, "/typed/but/not/left");
    EXPECT_FALSE(stored.preview);
    EXPECT_EQ(stored.frameRateFps, 25);
    EXPECT_EQ(stored.codecText, codec);
}

// With a folder at the configuration file's path, every write fails; two failed writes must still
// yield only one log message, and the window stays open.
TEST_F(MainWindow, AConfigurationWriteThatFailsIsShownOnceOnTheLogPage) {
    // A folder where the file should be: every write of it fails.
    std::filesystem::create_directories(ConfigFile());
    TcamvexAVIForm& form = StartWindow();
    form.activateWindow();
    form.PageControl->setCurrentWidget(form.PropertiesTabSheet);
    // Each check box writes when the focus leaves it.
    form.SkipCheckBox->setFocus();
    form.SkipCheckBox->click();
    form.RealtimeCheckBox->setFocus();
    form.RealtimeCheckBox->click();
    form.SkipCheckBox->setFocus();
    QApplication::processEvents();
    const QString log = form.LogMemo->toPlainText();
    const QString message =
        QString::fromStdString("nach " + ConfigFile().string() + " kann nicht geschrieben werden");
    EXPECT_TRUE(log.contains(message)) << log.toStdString();
    EXPECT_EQ(log.count(message), 1) << log.toStdString();
    EXPECT_TRUE(form.isVisible());
}

// Fields in order: converted, skipped and failed files, bytes read, bytes written, milliseconds.
// Sizes are floored to whole MiB, so 1 MiB minus 1 byte shows 0, and 7 MiB plus 1 byte shows 7.
// Time is truncated to seconds: 999 ms shows 0:00:00, and 3,725,000 ms = 3725 s = 1:02:05. Hours
// grow past two digits and do not wrap at 24: 100 h plus 59,999 ms shows 100:00:59.
TEST(RunSummaryLine, SaysWhatTheRunDidInWholeMebibytesAndHoursMinutesSeconds) {
    struct Case {
        RunTotals totals;
        const char* line;
    };
    constexpr std::int64_t kMiB = 1024 * 1024;
    for (const Case& c : {
             Case{{},
                  "Run ended: 0 converted, 0 skipped, 0 failed, 0 MByte read, 0 MByte written in 0:00:00"},
             Case{{3, 1, 2, kMiB - 1, kMiB, 999},
                  "Run ended: 3 converted, 1 skipped, 2 failed, 0 MByte read, 1 MByte written in 0:00:00"},
             Case{{0, 0, 0, 5000 * kMiB, 7 * kMiB + 1, 3'725'000},
                  "Run ended: 0 converted, 0 skipped, 0 failed, 5000 MByte read, 7 MByte written in 1:02:05"},
             Case{{1, 0, 0, 0, 0, 100LL * 3600 * 1000 + 59'999},
                  "Run ended: 1 converted, 0 skipped, 0 failed, 0 MByte read, 0 MByte written in 100:00:59"},
         }) {
        EXPECT_EQ(RunSummaryLine(c.totals).toStdString(), c.line);
    }
}

// The copy keeps source, destination, real-time output, frame rate and codec as they were when it
// was made, but reads the preview switch and the CPU pause from the window each time; the pause
// value is used as milliseconds.
TEST_F(MainWindow, ARunsCopyOfTheSettingsFollowsOnlyThePreviewAndThePause) {
    TcamvexAVIForm& form = StartWindow();
    form.SourceDirEdit->setText("/first");
    form.PreviewCheckBox->setChecked(true);
    form.CPUPauseValue->SetValue(0);
    form.RealtimeCheckBox->setChecked(true);
    const FormConversionSettings copy(form, form.LiveSettings());
    form.SourceDirEdit->setText("/second");
    form.DestDirEdit->setText("/elsewhere");
    form.RealtimeCheckBox->setChecked(false);
    form.FrameRateValue->SetValue(form.FrameRateValue->Value() + 1);
    form.CodecComboBox->setCurrentIndex(form.CodecComboBox->count() - 1);
    form.PreviewCheckBox->setChecked(false);
    form.CPUPauseValue->SetValue(250);
    EXPECT_EQ(copy.SourceDir(), "/first");
    EXPECT_NE(copy.DestDir(), "/elsewhere");
    EXPECT_TRUE(copy.Realtime());
    EXPECT_NE(copy.FrameRate(), form.FrameRateValue->Value());
    EXPECT_NE(copy.Compressor(), form.SelectedCompressor());
    EXPECT_FALSE(copy.Preview());
    EXPECT_EQ(copy.CpuPauseMs(), 250);
}

// Sizes are floored to whole MiB: 1,048,575 bytes show 0 and 1,048,576 show 1. Setting the same
// size again leaves the label as it is, which the overwritten caption proves, and 5 GiB shows
// 5120. Setting a size touches no other label.
TEST_F(MainWindow, SizeLabelsShowWholeMebibytesAndOnlyChanges) {
    TcamvexAVIForm& form = StartWindow();
    form.SetSourceSize(1048575);
    EXPECT_EQ(form.SourceSizeLabel->text(), "0 MByte");
    form.SetSourceSize(1048576);
    EXPECT_EQ(form.SourceSizeLabel->text(), "1 MByte");
    form.SourceSizeLabel->SetCaption("unchanged");
    form.SetSourceSize(1048576);
    EXPECT_EQ(form.SourceSizeLabel->text(), "unchanged");
    form.SetDestSize(5LL * 1024 * 1024 * 1024);
    EXPECT_EQ(form.DestSizeLabel->text(), "5120 MByte");
    EXPECT_TRUE(form.CurrentSourceLabel->text().isEmpty());
}

}  // namespace
}  // namespace camvex::windowtest
