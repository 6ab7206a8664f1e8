// SPDX-License-Identifier: GPL-3.0-or-later
// Runs started from the main window: a small tree converted, Cancel and closing the window in the
// middle of a run, the restart timer. The run works on its own thread; the tests wait for its end.

#include <QSignalSpy>
#include <QTimer>
#include <functional>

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
                                    "[Integer]\ncamvexAVIForm.CPUPauseValue.ScrollBar=40\n");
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

    std::filesystem::path source_;
    std::filesystem::path dest_;
};

TEST_F(WindowRun, ConvertsASmallTree) {
    TcamvexAVIForm& form = StartWindow();
    ConvertAndWait(form);

    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam2.avi").frames, 4);
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-05" / "cam1.avi").frames, 5);
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty()) << form.LogMemo->toPlainText().toStdString();
    // Both gauges end at their maximum: three files, five frames in the last one.
    EXPECT_EQ(form.FileGauge->maximum(), 2);
    EXPECT_EQ(form.FileGauge->value(), 2);
    EXPECT_EQ(form.SceneGauge->maximum(), 4);
    EXPECT_EQ(form.SceneGauge->value(), 4);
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
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());
}

TEST_F(WindowRun, CancelDeletesTheCurrentAviAndKeepsTheCompletedOnes) {
    TcamvexAVIForm& form = StartWindow();
    bool cancelDisabledMidRun = false;
    DuringTheRun([&] {
        if (form.FileGauge->value() != 1) return false;  // the second file is being written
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
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());
}

TEST_F(WindowRun, ClosingTheWindowDuringARunCancelsItAndKeepsTheCompletedAvis) {
    TcamvexAVIForm& form = StartWindow();
    DuringTheRun([&] {
        if (form.FileGauge->value() != 1) return false;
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
    EXPECT_TRUE(form.LogMemo->toPlainText().isEmpty());

    // Switched off, the end of a run leaves the timer alone.
    form.RestartTimer->stop();
    form.AutoRestartCheckBox->setChecked(false);
    ConvertAndWait(form);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(form.RestartTimer->isActive());
}

}  // namespace
}  // namespace camvex::windowtest
