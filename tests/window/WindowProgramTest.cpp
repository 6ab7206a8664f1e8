// SPDX-License-Identifier: GPL-3.0-or-later
// The real program end to end on an X server (Xvfb): a copy of the programs in a scratch program folder,
// "camvexAVI -Start" on a generated tree, the AVIs read back with ffprobe, a window manager's close
// request, the process ending, and the configuration file holding the window's values, which
// `scenetool convert --window-settings` then reads. Prints the start-up figures. A screen reader's view
// of both windows over AT-SPI (tests/window/atspi-walk.py in a private D-Bus session). The frame the skin
// draws under a window manager (openbox): moved by its title bar, resized by a corner, maximised by its
// button and by a double click, rolled up, minimised and closed with the mouse.

#include <signal.h>
#include <stdlib.h>

#include <QScreen>
#include <QToolButton>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "../conversion/ConversionFixtures.h"
#include "ProgramRun.h"
#include "SelectDirForm.h"
#include "SkinFrame.h"
#include "TkvMemo.h"
#include "TkvPageControl.h"
#include "WindowFixture.h"
#include "X11Client.h"
#include "persisted/WindowSettings.h"

namespace camvex::windowtest {
namespace {

using Clock = std::chrono::steady_clock;
using conversiontest::ProbeAvi;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
// Set for the test program started by TheSkinnedFrameWorksUnderAWindowManager: its FrameOnDesktop test
// then runs on that X server, with the window manager.
constexpr const char* kFrameOnDesktopVariable = "CAMVEX_FRAME_ON_DESKTOP";

// Sets an environment variable for the scope (the child inherits it).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

// An Xvfb server on a display of its own, ended with the scope.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& logFolder) {
        for (int number = 90 + ::getpid() % 50; number < 200; ++number) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            name_ = ":" + std::to_string(number);
            server_ = test_support::Spawn({name_, "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                                          logFolder, kXvfb);
            const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int wait = 0; wait < 100 && !std::filesystem::exists(socket); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
    }
    ~VirtualDisplay() {
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);
            test_support::Wait(server_);
        }
    }
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
    test_support::Process server_;
};

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A copy of the programs in the scratch program folder, the settings pointing at a tree beside it, and
// an X server of its own.
// Whether the folder holds a file whose name starts with `prefix`: the AVI, or the partial file it is
// written under until it is complete.
bool AviBegun(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // The AVI itself, or its partial file while it is written (".NAME.<run>.<hash>.partial").
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) || name.starts_with("." + prefix)) return true;
    }
    return false;
}

class WindowProgram : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!std::filesystem::exists(kXvfb)) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        const std::filesystem::path bin = CAMVEX_BIN_DIR;
        for (const char* shipped : {"camvexAVI", "scenetool", "Skins", "Language"})
            std::filesystem::copy(bin / shipped, ProgramDir() / shipped,
                                  std::filesystem::copy_options::recursive);
        source_ = Scratch() / "rec";
        dest_ = Scratch() / "avi";
        display_ = std::make_unique<VirtualDisplay>(Scratch());
        ASSERT_FALSE(display_->Name().empty());
        displayVariable_ = std::make_unique<ScopedEnvironment>("DISPLAY", display_->Name());
        platform_ = std::make_unique<ScopedEnvironment>("QT_QPA_PLATFORM", "xcb");
        // Under AddressSanitizer: the X keyboard library copies a length-bounded, unterminated name with
        // strndup, which the strict string checks report although it stays inside the buffer.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            asanOptions_ = std::make_unique<ScopedEnvironment>("ASAN_OPTIONS",
                                                               std::string(asan) + ":strict_string_checks=0");
        x11_ = std::make_unique<X11Client>(display_->Name());
        ASSERT_TRUE(x11_->Connected());
    }
    void TearDown() override {
        x11_.reset();
        asanOptions_.reset();
        platform_.reset();
        displayVariable_.reset();
        display_.reset();
        WindowTest::TearDown();
    }

    void StoreSettings(bool realtime) {
        WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + source_.string() +
                                    "\ncamvexAVIForm.DestDirEdit=" + dest_.string() +
                                    "\n[Boolean]\ncamvexAVIForm.RealtimeCheckBox=" + (realtime ? "1" : "0") +
                                    "\n");
    }

    test_support::Process StartProgram() {
        started_ = Clock::now();
        return test_support::Spawn({"-Start"}, Scratch(), ProgramDir() / "camvexAVI");
    }

    xcb_window_t WaitForShownWindow() {
        xcb_window_t window = 0;
        WaitFor([&] { return (window = x11_->FindShownWindow("camvex AVI Converter")) != 0; },
                std::chrono::seconds(30));
        return window;
    }

    std::filesystem::path source_;
    std::filesystem::path dest_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ScopedEnvironment> displayVariable_;
    std::unique_ptr<ScopedEnvironment> platform_;
    std::unique_ptr<ScopedEnvironment> asanOptions_;
    std::unique_ptr<X11Client> x11_;
    Clock::time_point started_;
};

TEST_F(WindowProgram, ConvertsWithStartAndClosesOnTheWindowManagersRequest) {
    conversiontest::WriteArchive(source_ / "2006-05-04" / "cam1.sce", conversiontest::Frames(3));
    conversiontest::WriteArchive(source_ / "2006-05-04" / "cam2.sce", conversiontest::Frames(4));
    StoreSettings(/*realtime=*/false);

    const test_support::Process program = StartProgram();
    const xcb_window_t window = WaitForShownWindow();
    ASSERT_NE(window, 0u);
    const double shownMs = MsSince(started_);
    ASSERT_TRUE(
        WaitFor([&] { return AviBegun(dest_ / "2006-05-04", "cam1.avi"); }, std::chrono::seconds(30)));
    const double firstFrameMs = MsSince(started_);
    ASSERT_TRUE(WaitFor([&] { return ProbeAvi(dest_ / "2006-05-04" / "cam2.avi").frames == 4; },
                        std::chrono::seconds(60)));
    EXPECT_EQ(ProbeAvi(dest_ / "2006-05-04" / "cam1.avi").frames, 3);
    std::cout << "[ FIGURES  ] window shown after " << shownMs
              << " ms, first AVI begun (its first frame on the way) after " << firstFrameMs
              << " ms (camvexAVI -Start under Xvfb)\n";

    x11_->RequestClose(window);
    EXPECT_EQ(test_support::Wait(program), 0) << test_support::ReadText(Scratch() / "stderr.txt");

    const PersistedWindowSettings stored = ReadWindowSettings(ConfigFile());
    EXPECT_EQ(stored.sourceDir, source_.string());
    EXPECT_EQ(stored.destDir, dest_.string());
    EXPECT_FALSE(stored.codecText.empty());
    EXPECT_FALSE(stored.realtime);

    // scenetool reads the same file: with the AVIs there, both scene files are skipped.
    const test_support::ProgramOutcome tool = test_support::RunProgram(
        {"convert", "--window-settings", "--json"}, Scratch(), ProgramDir() / "scenetool");
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_NE(tool.out.find("\"skipped\":2"), std::string::npos) << tool.out;
}

TEST_F(WindowProgram, ATerminationSignalMidRunClosesTheWindowAndDeletesTheUnfinishedAvi) {
    // Ten hours between two frames in real time: hundreds of thousands of writes, a run that lasts.
    conversiontest::WriteArchive(source_ / "cam1.sce",
                                 conversiontest::Frames(2, 10 * 3600 * conversiontest::kSecond));
    StoreSettings(/*realtime=*/true);

    const test_support::Process program = StartProgram();
    ASSERT_NE(WaitForShownWindow(), 0u);
    ASSERT_TRUE(WaitFor([&] { return AviBegun(dest_, "cam1.avi"); }, std::chrono::seconds(30)));
    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(test_support::Wait(program), 0) << test_support::ReadText(Scratch() / "stderr.txt");
    EXPECT_FALSE(AviBegun(dest_, "cam1.avi"));
    const PersistedWindowSettings stored = ReadWindowSettings(ConfigFile());
    EXPECT_EQ(stored.sourceDir, source_.string());
    EXPECT_FALSE(stored.codecText.empty());
}

// The component names of both windows: a screen reader must never hear one of them.
std::set<std::string> ComponentNames(QWidget& window) {
    std::set<std::string> names;
    for (const QObject* object : window.findChildren<QObject*>()) {
        if (!object->objectName().isEmpty() && !object->objectName().startsWith(QLatin1String("qt_")))
            names.insert(object->objectName().toStdString());
    }
    names.insert(window.objectName().toStdString());
    return names;
}

TEST_F(WindowProgram, AScreenReaderHearsEveryControlByItsNameAndTheNewLogLine) {
    const std::filesystem::path walker =
        std::filesystem::path(CAMVEX_SOURCE_DIR) / "tests/window/atspi-walk.py";
    if (!std::filesystem::exists("/usr/bin/dbus-run-session"))
        GTEST_SKIP() << "no private D-Bus session (Debian package dbus)";
    if (test_support::RunProgram({"-c", "import pyatspi"}, Scratch(), "/usr/bin/python3").exitCode != 0)
        GTEST_SKIP() << "no AT-SPI for Python (Debian package python3-pyatspi)";
    std::set<std::string> componentNames;
    {
        TcamvexAVIForm& form = StartWindow();
        componentNames = ComponentNames(form);
        TSelectDirForm dialog;
        componentNames.merge(ComponentNames(dialog));
        DestroyWindow();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
    }
    // A codec that is not installed: Convert writes one line on the log page.
    std::filesystem::create_directories(source_);
    WriteText(ConfigFile(),
              "[String]\ncamvexAVIForm.CodecComboBox=gone [no longer installed]\n"
              "camvexAVIForm.SourceDirEdit=" +
                  source_.string() + "\n");
    const ScopedEnvironment accessibility("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    const auto log = Scratch() / "atspi";
    std::filesystem::create_directories(log);
    const test_support::ProgramOutcome walk =
        test_support::RunProgram({"120", "/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
                                  walker.string(), (ProgramDir() / "camvexAVI").string()},
                                 log, "/usr/bin/timeout");
    EXPECT_EQ(walk.exitCode, 0) << walk.err;

    // Roles a person operates or reads; containers (fillers, panels, framed panels) and empty labels may
    // go unnamed. The main window is checked by its title below.
    const std::set<std::string> controls = {"push button", "check box",  "radio button", "combo box",
                                            "text",        "scroll bar", "slider",       "progress bar",
                                            "page tab",    "list",       "tree",         "tree table",
                                            "table",       "dialog",     "list item"};
    std::vector<std::string> faults;
    std::set<std::string> windowsSeen;
    bool announced = false;
    std::istringstream lines(walk.out);
    for (std::string line; std::getline(lines, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!record.is_object()) continue;
        const std::string kind = record.value("kind", "");
        const std::string name = record.value("name", "");
        const std::string role = record.value("role", "");
        if (kind == "error") faults.push_back("walk: " + record.value("text", ""));
        if (kind == "inserted" && name == "Log" && record.value("text", "") == "No video codec selected")
            announced = true;
        if (kind != "node") continue;
        windowsSeen.insert(record.value("window", "") + ":" + role + ":" + name);
        const std::string where = record.value("window", "") + " " + role + " \"" + name + "\"";
        if (componentNames.count(name) != 0) faults.push_back(where + " is named by its component name");
        if (controls.count(role) != 0 && name.empty()) faults.push_back(where + " has no name");
    }
    EXPECT_EQ(faults, std::vector<std::string>{}) << walk.out;
    EXPECT_TRUE(windowsSeen.count("main:frame:camvex AVI Converter")) << walk.out;
    EXPECT_TRUE(windowsSeen.count("dialog:dialog:Select Directory")) << walk.out;
    EXPECT_TRUE(windowsSeen.count("dialog:tree:Folders") || windowsSeen.count("dialog:tree table:Folders"))
        << walk.out;
    // The buttons of the frames the shipped skin draws.
    for (const char* window : {"main", "dialog"}) {
        for (const char* button : {"System menu", "Roll up", "Minimise", "Maximise", "Close"}) {
            EXPECT_TRUE(windowsSeen.count(std::string(window) + ":push button:" + button))
                << window << " " << button << "\n"
                << walk.out;
        }
    }
    EXPECT_TRUE(announced) << "no text-inserted event for the log line\n" << walk.out;
}

}  // namespace
}  // namespace camvex::windowtest

namespace camvex::windowtest {
namespace {

TEST_F(WindowProgram, TheSkinnedFrameWorksUnderAWindowManager) {
    if (!std::filesystem::exists(kOpenbox))
        GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
    const std::filesystem::path managerLog = Scratch() / "openbox";
    std::filesystem::create_directories(managerLog);
    test_support::Process manager = test_support::Spawn({"--sm-disable"}, managerLog, kOpenbox);
    ASSERT_TRUE(WaitFor([&] { return x11_->WindowManagerRunning(); }, std::chrono::seconds(20)))
        << test_support::ReadText(managerLog / "stderr.txt");
    // The window's part runs in a test program of its own on this X server (Qt's platform is chosen once
    // per process, and this one's is offscreen).
    const std::filesystem::path desktopLog = Scratch() / "desktop";
    std::filesystem::create_directories(desktopLog);
    const ScopedEnvironment onDesktop(kFrameOnDesktopVariable, "1");
    const auto started = Clock::now();
    const test_support::ProgramOutcome desktop = test_support::RunProgram(
        {"--gtest_filter=FrameOnDesktop.*"}, desktopLog, std::filesystem::read_symlink("/proc/self/exe"));
    std::cout << "[ FIGURES  ] the frame under openbox: " << MsSince(started) << " ms\n";
    ::kill(manager.pid, SIGTERM);
    test_support::Wait(manager);
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
    EXPECT_NE(desktop.out.find("[  PASSED  ] 1 test"), std::string::npos) << desktop.out;
}

// The window with the shipped skin on the X server of the test above, driven with the mouse through the
// X server, so the window manager does what it does for a user.
class FrameOnDesktop : public WindowTest {
protected:
    void SetUp() override {
        if (std::getenv(kFrameOnDesktopVariable) == nullptr)
            GTEST_SKIP() << "runs inside WindowProgram.TheSkinnedFrameWorksUnderAWindowManager";
        WindowTest::SetUp();
    }

    // A click as the user makes it: the pointer to the middle of the widget, the left button down and up.
    static void Click(X11Client& x11, QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        x11.PointerTo(at.x(), at.y());
        QTest::qWait(50);
        x11.LeftButton(true);
        QTest::qWait(50);
        x11.LeftButton(false);
    }
};

TEST_F(FrameOnDesktop, MovesMaximisesRollsUpAndClosesWithTheMouse) {
    InstallSkin();
    TcamvexAVIForm& form = StartWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SkinFrame& bar = *form.BusinessSkinForm;
    ASSERT_TRUE(bar.Drawn());
    X11Client x11(std::getenv("DISPLAY"));
    ASSERT_TRUE(x11.Connected());
    form.PageControl->setCurrentWidget(form.LogTabSheet);
    QTest::qWait(200);  // the window manager has placed the window

    // Dragged by its title bar, the window moves with the mouse: the desktop moves it from where the
    // drag began, the first step past the drag distance (so that clicks stay clicks).
    const QPoint start = form.pos();
    const QPoint grip = bar.mapToGlobal(QPoint(bar.width() / 2, bar.height() / 2));
    const QPoint begin(12, 9);
    const QPoint distance(120, 90);
    x11.PointerTo(grip.x(), grip.y());
    QTest::qWait(50);
    x11.LeftButton(true);
    QTest::qWait(50);
    x11.PointerTo(grip.x() + begin.x(), grip.y() + begin.y());
    QTest::qWait(100);
    for (int step = 1; step <= 10; ++step) {
        const QPoint to = grip + begin + (distance - begin) * step / 10;
        x11.PointerTo(to.x(), to.y());
        QTest::qWait(30);
    }
    x11.LeftButton(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.pos() == start + distance - begin; }, 5000))
        << "from " << start.x() << "," << start.y() << " to " << form.pos().x() << "," << form.pos().y();

    // Dragged by its bottom right corner, the window grows with the mouse (the desktop takes the press
    // itself, so the size follows from the first step on).
    const QSize moved = form.size();
    const QPoint corner = form.mapToGlobal(QPoint(form.width() - 2, form.height() - 2));
    const QPoint growth(60, 40);
    x11.PointerTo(corner.x(), corner.y());
    QTest::qWait(50);
    x11.LeftButton(true);
    QTest::qWait(100);  // the desktop has taken the press
    for (int step = 1; step <= 10; ++step) {
        const QPoint to = corner + growth * step / 10;
        x11.PointerTo(to.x(), to.y());
        QTest::qWait(30);
    }
    x11.LeftButton(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == moved + QSize(growth.x(), growth.y()); }, 5000))
        << form.width() << "x" << form.height();

    // Maximised, the pages and the log fill the screen below the title bar.
    const QRect screen = form.screen()->availableGeometry();
    const QSize unmaximized = form.size();
    Click(x11, bar.MaximizeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() && form.geometry() == screen; }, 5000))
        << form.geometry().width() << "x" << form.geometry().height();
    QTest::qWait(100);
    EXPECT_EQ(form.PageControl->geometry(),
              QRect(0, bar.height(), screen.width(), screen.height() - bar.height()));
    EXPECT_EQ(form.LogMemo->size(), form.LogTabSheet->size());
    Click(x11, bar.MaximizeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMaximized() && form.size() == unmaximized; }, 5000));

    // Rolled up to the title bar and back.
    Click(x11, bar.RollUpButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.height() == bar.height(); }, 5000)) << form.height();
    EXPECT_FALSE(form.PageControl->isVisible());
    Click(x11, bar.RollUpButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == unmaximized; }, 5000)) << form.height();
    EXPECT_TRUE(form.PageControl->isVisible());

    // A double click on the title bar maximises and restores.
    const auto doubleClickTitle = [&] {
        const QPoint title = bar.mapToGlobal(QPoint(bar.width() / 2, bar.height() / 2));
        x11.PointerTo(title.x(), title.y());
        QTest::qWait(50);
        for (int click = 0; click < 2; ++click) {
            x11.LeftButton(true);
            QTest::qWait(20);
            x11.LeftButton(false);
            QTest::qWait(20);
        }
    };
    doubleClickTitle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() && form.geometry() == screen; }, 5000));
    doubleClickTitle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMaximized() && form.size() == unmaximized; }, 5000));

    // Minimised through the desktop (and shown again as a task bar would).
    Click(x11, bar.MinimizeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMinimized(); }, 5000));
    form.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMinimized() && form.isVisible(); }, 5000));
    QTest::qWait(100);

    // The skinned close button closes the window.
    Click(x11, bar.CloseButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
}

}  // namespace
}  // namespace camvex::windowtest
