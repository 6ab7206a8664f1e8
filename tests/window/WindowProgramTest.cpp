// The real program end to end on an X server (Xvfb): a copy of the programs in a scratch program folder,
// "camvexAVI -Start" on a generated tree, the AVIs read back with ffprobe, a window manager's close
// request, the process ending, and the configuration file holding the window's values, which
// `scenetool convert --window-settings` then reads. Prints the start-up figures.

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "../conversion/ConversionFixtures.h"
#include "ProgramRun.h"
#include "WindowFixture.h"
#include "X11Client.h"
#include "general/WindowSettings.h"

namespace camvex::windowtest {
namespace {

using Clock = std::chrono::steady_clock;
using conversiontest::ProbeAvi;

constexpr const char* kXvfb = "/usr/bin/Xvfb";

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
            server_ =
                testing::Spawn({name_, "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, logFolder, kXvfb);
            const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int wait = 0; wait < 100 && !std::filesystem::exists(socket); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
    }
    ~VirtualDisplay() {
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);
            testing::Wait(server_);
        }
    }
    [[nodiscard]] const std::string& Name() const { return name_; }

private:
    std::string name_;
    testing::Process server_;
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

class WindowProgram : public WindowTest {};

TEST_F(WindowProgram, ConvertsWithStartAndClosesOnTheWindowManagersRequest) {
    if (!std::filesystem::exists(kXvfb)) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::filesystem::path bin = CAMVEX_BIN_DIR;
    for (const char* shipped : {"camvexAVI", "scenetool", "Skins", "Language"})
        std::filesystem::copy(bin / shipped, ProgramDir() / shipped,
                              std::filesystem::copy_options::recursive);
    const auto source = Scratch() / "rec";
    const auto dest = Scratch() / "avi";
    conversiontest::WriteArchive(source / "2006-05-04" / "cam1.sce", conversiontest::Frames(3));
    conversiontest::WriteArchive(source / "2006-05-04" / "cam2.sce", conversiontest::Frames(4));
    WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + source.string() +
                                "\ncamvexAVIForm.DestDirEdit=" + dest.string() +
                                "\n[Boolean]\ncamvexAVIForm.RealtimeCheckBox=0\n");

    VirtualDisplay display(Scratch());
    ASSERT_FALSE(display.Name().empty());
    const ScopedEnvironment displayVariable("DISPLAY", display.Name());
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
    X11Client x11(display.Name());
    ASSERT_TRUE(x11.Connected());

    const auto started = Clock::now();
    const testing::Process program = testing::Spawn({"-Start"}, Scratch(), ProgramDir() / "camvexAVI");
    xcb_window_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11.FindShownWindow("camvex AVI Converter")) != 0; },
                        std::chrono::seconds(30)));
    const double shownMs = MsSince(started);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dest / "2006-05-04" / "cam1.avi"); },
                        std::chrono::seconds(30)));
    const double firstFileMs = MsSince(started);
    ASSERT_TRUE(WaitFor([&] { return ProbeAvi(dest / "2006-05-04" / "cam2.avi").frames == 4; },
                        std::chrono::seconds(60)));
    EXPECT_EQ(ProbeAvi(dest / "2006-05-04" / "cam1.avi").frames, 3);
    std::cout << "[ FIGURES  ] window shown after " << shownMs << " ms, first AVI begun after " << firstFileMs
              << " ms (camvexAVI -Start under Xvfb)\n";

    x11.RequestClose(window);
    EXPECT_EQ(testing::Wait(program), 0) << testing::ReadText(Scratch() / "stderr.txt");

    const PersistedWindowSettings stored = ReadWindowSettings(ConfigFile());
    EXPECT_EQ(stored.sourceDir, source.string());
    EXPECT_EQ(stored.destDir, dest.string());
    EXPECT_FALSE(stored.codecText.empty());
    EXPECT_FALSE(stored.realtime);

    // scenetool reads the same file: with the AVIs there, both scene files are skipped.
    const testing::ProgramOutcome tool = testing::RunProgram({"convert", "--window-settings", "--json"},
                                                             Scratch(), ProgramDir() / "scenetool");
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_NE(tool.out.find("\"skipped\":2"), std::string::npos) << tool.out;
}

}  // namespace
}  // namespace camvex::windowtest
