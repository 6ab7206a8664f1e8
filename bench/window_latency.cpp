// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the main window answers input while it converts, against the same window idle: the real
// window on an X server of its own (Xvfb), converting 1080p frames with a fast codec, an inter-frame
// codec and a slow one. Every 100 ms a mouse click goes into the window's event queue (on the preview
// check box, the one control on the main page that may be clicked during a run without stopping
// it); the figure is the time from the click being queued to the check box being painted again.
// Prints figures, asserts nothing.
//
//   build/bin/window_latency [FRAMES]     (default 24 frames of 1920 x 1080 per run)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SceneFixtures.h"
#include "TcamvexAVIForm.h"
#include "TempDir.h"
#include "TkvAction.h"
#include "TkvCheckBox.h"
#include "TkvComboBox.h"
#include "TkvEdit.h"
#include "WindowUnits.h"
#include "base/CommandLine.h"
#include "base/DateTime.h"
#include "base/Paths.h"
#include "bitmap/Bitmap.h"
#include "jpeg/TJPEGImage.h"
#include "startup/Units.h"

namespace {

using namespace camvex;

constexpr int kProbes = 40;
constexpr int kProbeIntervalMs = 100;

// An X server on a display of its own for the length of the benchmark.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int number = 90 + getpid() % 50; number < 200 && pid_ <= 0; ++number) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
            name_ = ':';
            name_ += std::to_string(number);
            pid_ = fork();
            if (pid_ == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int wait = 0; wait < 100; ++wait) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            name_.clear();
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A 1920 x 1080 picture with some detail, so the codecs have work to do.
std::vector<std::uint8_t> FullHdJpeg(int shade) {
    Bitmap bitmap(1920, 1080, PixelFormat::Bgr24);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 7 + shade);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 3 + (x ^ y));
            row[3 * x + 2] = static_cast<std::uint8_t>((x * y) >> 6);
        }
    }
    TJPEGImage image;
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

struct Figures {
    double medianMs = 0;
    double maxMs = 0;
    std::size_t count = 0;
};

Figures Summarise(std::vector<double> samples) {
    Figures figures;
    figures.count = samples.size();
    if (samples.empty()) return figures;
    std::sort(samples.begin(), samples.end());
    figures.medianMs = samples[samples.size() / 2];
    figures.maxMs = samples.back();
    return figures;
}

// Clicks the preview check box every 100 ms and measures until its next paint; `duringRun` keeps only
// the clicks queued while a run works (and starts the next run when one ends before enough clicks).
class Prober : public QObject {
public:
    Prober(TcamvexAVIForm& form, bool duringRun) : form_(form), duringRun_(duringRun) {
        form_.PreviewCheckBox->installEventFilter(this);
        clock_.start();
    }

    std::vector<double> Measure() {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, this, [this] { Probe(); });
        timer.start(kProbeIntervalMs);
        QElapsedTimer limit;
        limit.start();
        while (samples_.size() < static_cast<std::size_t>(kProbes) && limit.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        timer.stop();
        return samples_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a paint after the click was handled answers it: the run's own updates repaint the page too.
        if (event->type() == QEvent::MouseButtonRelease && pendingSinceNs_ >= 0) clickHandled_ = true;
        if (event->type() == QEvent::Paint && pendingSinceNs_ >= 0 && clickHandled_) {
            const double ms = static_cast<double>(clock_.nsecsElapsed() - pendingSinceNs_) / 1e6;
            if (!duringRun_ || pendingInRun_) samples_.push_back(ms);
            pendingSinceNs_ = -1;
            clickHandled_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Probe() {
        if (duringRun_ && !form_.Running()) form_.ConvertAction->trigger();
        if (pendingSinceNs_ >= 0) return;  // the last click has not been painted yet
        QWidget* box = form_.PreviewCheckBox;
        const QPointF local(box->width() / 2.0, box->height() / 2.0);
        const QPointF global = box->mapToGlobal(local);
        pendingInRun_ = form_.Running();
        pendingSinceNs_ = clock_.nsecsElapsed();
        QCoreApplication::postEvent(box, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(box, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    TcamvexAVIForm& form_;
    bool duringRun_;
    QElapsedTimer clock_;
    qint64 pendingSinceNs_ = -1;
    bool pendingInRun_ = false;
    bool clickHandled_ = false;
    std::vector<double> samples_;
};

void Print(const char* what, const Figures& figures) {
    std::printf("  %-22s median %7.1f ms   max %7.1f ms   (%zu clicks)\n", what, figures.medianMs,
                figures.maxMs, figures.count);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 24;
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
        std::fprintf(stderr, "window_latency: Xvfb is not installed (Debian package xvfb)\n");
        return 1;
    }
    VirtualDisplay display;
    if (display.Name().empty()) {
        std::fprintf(stderr, "window_latency: no X server could be started\n");
        return 1;
    }
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    test_support::TempDir scratch("camvex-latency");
    const auto programDir = scratch.Path() / "programs";
    std::filesystem::create_directories(programDir);
    OverrideExeFileName((programDir / "camvexAVI").string());
    SetProgramArguments(argc, argv);
    QApplication application(argc, argv);
    RegisterWindowUnits();
    Units::StartUpAll();

    // One scene archive of 1080p frames 0.2 s apart; real-time output off: one write a frame.
    std::vector<test_support::FrameRecipe> recorded;
    const double start = EncodeDateTime(CalendarTime{2006, 5, 4, 10, 0, 0, 0});
    for (int frame = 0; frame < frames; ++frame)
        recorded.push_back(
            {FullHdJpeg(frame * 9), start + frame * 0.2 / 86400.0, frame > 0 ? 0.2 / 86400.0 : 0.0});
    test_support::WriteArchive(scratch.Path() / "rec" / "cam.sce", recorded);

    std::printf("window_latency: click to repaint of the main window on %s, %d frames of 1920x1080 a run\n",
                display.Name().c_str(), frames);
    {
        TcamvexAVIForm form;
        form.show();
        QApplication::processEvents();
        form.StartupAction();
        form.SourceDirEdit->setText(QString::fromStdString((scratch.Path() / "rec").string()));
        form.DestDirEdit->setText(QString::fromStdString((scratch.Path() / "avi").string()));
        form.findChild<TkvCheckBox*>(QStringLiteral("SkipCheckBox"))->setChecked(false);
        form.findChild<TkvCheckBox*>(QStringLiteral("RealtimeCheckBox"))->setChecked(false);
        form.findChild<TkvCheckBox*>(QStringLiteral("AutoRestartCheckBox"))->setChecked(false);

        Print("idle", Summarise(Prober(form, false).Measure()));
        for (const char* codec : {"mjpeg", "libx264", "jpeg2000"}) {
            const int index =
                form.CodecComboBox->findText(QString::fromUtf8(codec) + " [", Qt::MatchStartsWith);
            if (index < 0) {
                std::printf("  %-22s not installed\n", codec);
                continue;
            }
            form.CodecComboBox->setCurrentIndex(index);
            const Figures figures = Summarise(Prober(form, true).Measure());
            // Enough clicks: the rest of the run is not waited for.
            form.CancelConvertActionExecute();
            while (form.Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            std::string what = "during a ";
            what += codec;
            what += " run";
            Print(what.c_str(), figures);
        }
    }
    Units::ShutDownAll();
    return 0;
}
