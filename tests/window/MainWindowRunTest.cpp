// SPDX-License-Identifier: GPL-3.0-or-later
// Runs started from the main window: a small tree converted, Cancel and closing the window in the
// middle of a run, the restart timer. The run works on its own thread; the tests wait for its end.

#include <QDialog>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <set>
#include <utility>

#include "../conversion/ConversionFixtures.h"
#include "PreviewArea.h"
#include "TkvAction.h"
#include "TkvButton.h"
#include "TkvCheckBox.h"
#include "TkvEdit.h"
#include "TkvLabel.h"
#include "TkvMemo.h"
#include "TkvSkinGauge.h"
#include "TkvValue.h"
#include "WindowFixture.h"

namespace camvex::windowtest {
namespace {

using conversiontest::Frames;
using conversiontest::ProbeAvi;

class WindowRun : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        source_ = Scratch() / "rec";
        dest_ = Scratch() / "avi";
        // Two days of two cameras; real-time output off keeps every AVI at its source frame count, and a
        // pause after every frame makes the run last long enough to act in the middle of it.
        conversiontest::WriteArchive(source_ / "2006-05-04" / "cam1.sce", Frames(3));
        conversiontest::WriteArchive(source_ / "2006-05-04" / "cam2.sce", Frames(4));
        conversiontest::WriteArchive(source_ / "2006-05-05" / "cam1.sce", Frames(5));
        WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + source_.string() +
                                    "\ncamvexAVIForm.DestDirEdit=" + dest_.string() +
                                    "\n[Boolean]\ncamvexAVIForm.RealtimeCheckBox=0\n"
                                    "[Integer]\ncamvexAVIForm.CPUPauseValue.ScrollBar=60\n");
    }

    // Presses Convert and waits until the run has returned and the window shows its end.
    static void ConvertAndWait(TcamvexAVIForm& form) {
        QSignalSpy ended(&form, &TcamvexAVIForm::RunEnded);
        form.ConvertButton->click();
        ASSERT_TRUE(ended.wait(60000));
    }

    // Runs `action` at every turn of the window's event loop during the run until it returns true.
    void DuringTheRun(std::function<bool()> action) {
        auto* timer = new QTimer(&Form());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            if (action()) timer->stop();
        });
        timer->start(0);
    }

    // The second file (cam2.sce, four frames) is being written and still has frames to go.
    static bool EarlyInTheSecondFile(const TcamvexAVIForm& form) {
        return form.FileGauge->value() == 1 && form.SceneGauge->maximum() == 3 &&
               form.SceneGauge->value() < 2;
    }

    // The log page without the line that ends every run that listed files: what went wrong.
    static QString LogBesidesTheSummary(const TcamvexAVIForm& form) {
        QStringList lines = form.LogMemo->toPlainText().split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.startsWith("Run ended: ") || line.isEmpty(); });
        return lines.join(QLatin1Char('\n'));
    }

    std::filesystem::path source_;
    std::filesystem::path dest_;
};

TEST_F(WindowRun, ConvertsASmallTree) {
    TcamvexAVIForm& form = StartWindow();
    ConvertAndWait(form);

    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam2.avi").frames, 4);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-05" / "cam1.avi").frames, 5);
    // One line says what the run did: the files, the sizes the labels show, the time it took.
    const QString log = form.LogMemo->toPlainText();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                       "Run ended: 3 converted, 0 skipped, 0 failed, 0 MByte read, 0 MByte "
                                       "written in 0:00:[0-5][0-9]"))
                    .match(log)
                    .hasMatch())
        << log.toStdString();
    // Both gauges end at their maximum: three files, five frames in the last one.
    EXPECT_EQ(form.FileGauge->maximum(), 2);
    EXPECT_EQ(form.FileGauge->value(), 2);
    EXPECT_EQ(form.SceneGauge->maximum(), 4);
    EXPECT_EQ(form.SceneGauge->value(), 4);
    EXPECT_EQ(form.FileGauge->text(), "100%");
    EXPECT_EQ(form.SceneGauge->text(), "100%");
    // The current files by name, their full paths as hints.
    EXPECT_EQ(form.CurrentSourceLabel->text(), "cam1.sce");
    EXPECT_EQ(form.CurrentSourceLabel->toolTip().toStdString(),
              (source_ / "2006-05-05" / "cam1.sce").string());
    EXPECT_EQ(form.CurrentDestinationLabel->text(), "cam1.avi");
    EXPECT_EQ(form.CurrentDestinationLabel->toolTip().toStdString(),
              (dest_ / "2006-05-05" / "cam1.avi").string());
    EXPECT_EQ(form.DestSizeLabel->text(), "0 MByte");
    EXPECT_EQ(form.SourceSizeLabel->text(), "0 MByte");
    EXPECT_GT(form.DestSize(), 0);
    EXPECT_TRUE(form.ConvertAction->isEnabled());
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());
    EXPECT_FALSE(form.RestartTimer->isActive());
    // The preview holds the last written frame, stretched over its 160 x 120 pixels.
    EXPECT_EQ(form.PreviewPaintBox->Picture().size(), QSize(160, 120));
}

TEST_F(WindowRun, ARunStartsWithNothingOfTheLastOneAndEndsWithTheFocusOnConvert) {
    TcamvexAVIForm& form = StartWindow();
    form.activateWindow();
    DuringTheRun([&] {
        form.kvButton1->setFocus();
        return form.kvButton1->hasFocus();
    });
    ConvertAndWait(form);
    ASSERT_FALSE(form.PreviewPaintBox->Picture().isNull());
    EXPECT_EQ(form.focusWidget(), form.ConvertButton);
    EXPECT_TRUE(form.PreviewCheckBox->isChecked());

    // A folder without scene archives: nothing of the first run's files may stay on screen.
    std::filesystem::create_directories(Scratch() / "empty");
    form.SourceDirEdit->setText(QString::fromStdString((Scratch() / "empty").string()));
    ConvertAndWait(form);
    EXPECT_EQ(form.CurrentSourceLabel->text(), "");
    EXPECT_EQ(form.CurrentDestinationLabel->text(), "");
    EXPECT_EQ(form.CurrentDestinationLabel->toolTip(), "");
    EXPECT_TRUE(form.PreviewPaintBox->Picture().isNull());
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());
}

TEST_F(WindowRun, ASecondConvertOrATimerTickDuringARunDoesNothing) {
    TcamvexAVIForm& form = StartWindow();
    int runs = 0;
    QObject::connect(form.ConvertAction, &QAction::changed, &form, [&] {
        if (!form.ConvertAction->isEnabled()) ++runs;
    });
    DuringTheRun([&] {
        form.ConvertAction->trigger();
        form.ConvertActionExecute();
        form.RestartTimerTimer();
        return true;
    });
    ConvertAndWait(form);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-05" / "cam1.avi").frames, 5);
    EXPECT_TRUE(LogBesidesTheSummary(form).isEmpty());
}

TEST_F(WindowRun, CancelDeletesTheCurrentAviAndKeepsTheCompletedOnes) {
    TcamvexAVIForm& form = StartWindow();
    bool cancelDisabledMidRun = false;
    DuringTheRun([&] {
        if (!EarlyInTheSecondFile(form)) return false;
        form.kvButton1->click();
        cancelDisabledMidRun = !form.CancelConvertAction->isEnabled();
        return true;
    });
    ConvertAndWait(form);
    EXPECT_TRUE(cancelDisabledMidRun);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-04" / "cam2.avi"));
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-05" / "cam1.avi"));
    EXPECT_TRUE(form.ConvertAction->isEnabled());
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());
    EXPECT_TRUE(LogBesidesTheSummary(form).isEmpty());
}

TEST_F(WindowRun, ClosingTheWindowDuringARunCancelsItAndKeepsTheCompletedAvis) {
    TcamvexAVIForm& form = StartWindow();
    DuringTheRun([&] {
        if (!EarlyInTheSecondFile(form)) return false;
        form.close();
        return true;
    });
    ConvertAndWait(form);
    // The window closed when the run had returned; it is destroyed by its owner afterwards.
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-04" / "cam2.avi"));
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-05"));
    DestroyWindow();
}

TEST_F(WindowRun, TheRestartTimerStartsTheNextRunAfterThePause) {
    TcamvexAVIForm& form = StartWindow();
    form.AutoRestartCheckBox->setChecked(true);
    form.PauseValue->SetValue(2);
    int runs = 0;
    QObject::connect(form.ConvertAction, &QAction::changed, &form, [&] {
        if (!form.ConvertAction->isEnabled()) ++runs;
    });
    ConvertAndWait(form);
    ASSERT_EQ(runs, 1);
    EXPECT_TRUE(form.RestartTimer->isActive());
    EXPECT_EQ(form.RestartTimer->interval(), 2 * 60 * 1000);
    EXPECT_FALSE(form.CancelConvertAction->isEnabled());

    // The tick: the timer is disabled, the run starts (skipping every AVI that exists now), and its end
    // arms the timer again.
    form.RestartTimer->setInterval(1);
    form.RestartTimer->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2 && form.ConvertAction->isEnabled(); }, 5000));
    EXPECT_TRUE(form.RestartTimer->isActive());
    EXPECT_EQ(form.RestartTimer->interval(), 2 * 60 * 1000);
    EXPECT_TRUE(LogBesidesTheSummary(form).isEmpty());

    // Switched off, the end of a run leaves the timer alone.
    form.RestartTimer->stop();
    form.AutoRestartCheckBox->setChecked(false);
    ConvertAndWait(form);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(form.RestartTimer->isActive());
}

TEST_F(WindowRun, AFolderEditedDuringARunChangesNothingOfIt) {
    // Another tree whose cam2.sce has 11 frames: had the run taken it up, cam2.avi would hold 11.
    const auto otherSource = Scratch() / "other";
    const auto otherDest = Scratch() / "other-avi";
    conversiontest::WriteArchive(otherSource / "2006-05-04" / "cam2.sce", Frames(11));
    TcamvexAVIForm& form = StartWindow();
    bool foldersLocked = false;
    DuringTheRun([&] {
        if (!form.Running()) return false;
        foldersLocked = !form.SourceDirEdit->isEnabled() && !form.DestDirEdit->isEnabled() &&
                        !form.SelectSourceAction->isEnabled() && !form.SelectDestAction->isEnabled();
        // Typed in all the same (a script, a test): the run has its own copy.
        form.SourceDirEdit->setText(QString::fromStdString(otherSource.string()));
        form.DestDirEdit->setText(QString::fromStdString(otherDest.string()));
        return true;
    });
    ConvertAndWait(form);
    EXPECT_TRUE(foldersLocked);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam2.avi").frames, 4);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-05" / "cam1.avi").frames, 5);
    EXPECT_FALSE(std::filesystem::exists(otherDest));
    EXPECT_TRUE(LogBesidesTheSummary(form).isEmpty());
    // After the run the fields are the user's again, with what was typed.
    EXPECT_TRUE(form.SourceDirEdit->isEnabled());
    EXPECT_TRUE(form.SelectDestAction->isEnabled());
    EXPECT_EQ(form.SourceDirEdit->text().toStdString(), otherSource.string());
}

TEST_F(WindowRun, CancelDuringTheListingOfALargeTreeEndsTheRunAtOnce) {
    // Many empty folders before the recordings are reached: listing them takes a while.
    for (int outer = 0; outer < 60; ++outer) {
        for (int inner = 0; inner < 100; ++inner)
            std::filesystem::create_directories(source_ / "0-archive" / std::to_string(outer) /
                                                std::to_string(inner));
    }
    TcamvexAVIForm& form = StartWindow();
    QElapsedTimer sinceCancel;
    QString listedFolder;
    DuringTheRun([&] {
        // The listing shows the folder it reads in the current-file label (a folder ends in '/').
        const QString shown = form.CurrentSourceLabel->toolTip();
        if (!shown.startsWith(QString::fromStdString(source_.string())) || !shown.endsWith('/')) return false;
        listedFolder = shown;
        form.kvButton1->click();
        sinceCancel.start();
        return true;
    });
    ConvertAndWait(form);
    ASSERT_FALSE(listedFolder.isEmpty()) << "the listing was never shown";
    // No AVI shows that the listing stopped before it reached the recordings; the bound only
    // catches a Cancel that waits for the listing's end, with room for a loaded test machine.
    EXPECT_LT(sinceCancel.elapsed(), 5000);
    EXPECT_FALSE(std::filesystem::exists(dest_));
    EXPECT_TRUE(LogBesidesTheSummary(form).isEmpty());
    EXPECT_EQ(form.FileGauge->maximum(), 1);
    EXPECT_TRUE(form.ConvertAction->isEnabled());
}

TEST_F(WindowRun, AModalDialogOpenedDuringARunDoesNotStopIt) {
    TcamvexAVIForm& form = StartWindow();
    std::set<std::pair<int, int>> positionsSeenUnderTheDialog;  // (file, frame) of the gauges
    DuringTheRun([&] {
        if (!form.Running()) return false;
        QDialog dialog(&form);
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &dialog, [&] {
            positionsSeenUnderTheDialog.insert({form.FileGauge->value(), form.SceneGauge->value()});
        });
        sample.start(10);
        QTimer::singleShot(400, &dialog, &QDialog::accept);
        dialog.exec();
        return true;
    });
    ConvertAndWait(form);
    EXPECT_GE(positionsSeenUnderTheDialog.size(), 2u);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-05" / "cam1.avi").frames, 5);
}

TEST_F(WindowRun, DestroyingTheWindowDuringARunStopsTheRunFirst) {
    TcamvexAVIForm& form = StartWindow();
    form.ConvertButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return EarlyInTheSecondFile(form); }, 10000));
    DestroyWindow();
    // The run was stopped and had returned before the window went: the current AVI is gone.
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-04" / "cam2.avi"));
    EXPECT_FALSE(std::filesystem::exists(dest_ / "2006-05-05"));
}

}  // namespace
}  // namespace camvex::windowtest
