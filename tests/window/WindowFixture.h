// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window tests: a QApplication on the offscreen platform, a scratch program folder with the
// window's units started in it, and the main window built there.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Skin.h"
#include "TcamvexAVIForm.h"
#include "TempDir.h"
#include "WindowUnits.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "startup/Units.h"
#include "startup/kvGeneral.h"

namespace camvex::windowtest {

// The application object of WindowTestMain.cpp.
inline QApplication& Application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// <scratch>/programs/camvexAVI is the program file; the tree to convert lies beside "programs".
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application();
        scratch_.emplace("camvex-window");
        programDir_ = Scratch() / "programs";
        std::filesystem::create_directories(programDir_);
        OverrideExeFileName((programDir_ / "camvexAVI").string());
        SetProgramArguments(std::vector<std::string>{});
    }

    void TearDown() override {
        form_.reset();
        UnloadSkin();
        Units::ShutDownAll();
        Units::Clear();
        SetLanguageHooks({});
        SetProgramArguments(std::vector<std::string>{});
        OverrideExeFileName("");
        scratch_.reset();
    }

    // Starts the units with these program arguments, builds the window, shows it and lets it handle
    // its start-up message.
    TcamvexAVIForm& StartWindow(std::vector<std::string> arguments = {}) {
        SetProgramArguments(std::move(arguments));
        RegisterWindowUnits();
        Units::StartUpAll();
        form_ = std::make_unique<TcamvexAVIForm>();
        form_->show();
        QApplication::processEvents();
        return *form_;
    }

    // The shipped skin as the current skin of the program folder, its "skin.ini" saying `drawFrame`
    // ("1", "0", or nothing: the key left out).
    void InstallSkin(const std::string& drawFrame = "1") {
        const std::filesystem::path shipped = std::filesystem::path(CAMVEX_SOURCE_DIR) / "skins" / "WinAqua";
        const std::filesystem::path current = programDir_ / "SkinCurrent";
        std::filesystem::create_directories(current);
        std::filesystem::copy(
            shipped, current,
            std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
        std::string description = ReadText(shipped / "skin.ini");
        const auto key = description.find("DrawFrame=1\n");
        if (key == std::string::npos) throw std::runtime_error("the shipped skin.ini has no DrawFrame=1");
        description.replace(key, 12, drawFrame.empty() ? std::string() : "DrawFrame=" + drawFrame + "\n");
        WriteText(current / "skin.ini", description);
    }

    // Destroys the window as the program end does: every control writes its pending value.
    void DestroyWindow() { form_.reset(); }

    [[nodiscard]] std::filesystem::path ConfigFile() const { return programDir_ / "Cfg" / "camvexAVI.ini"; }
    [[nodiscard]] const std::filesystem::path& Scratch() const { return scratch_->Path(); }
    [[nodiscard]] const std::filesystem::path& ProgramDir() const { return programDir_; }
    [[nodiscard]] TcamvexAVIForm& Form() { return *form_; }

private:
    std::optional<test_support::TempDir> scratch_;
    std::filesystem::path programDir_;
    std::unique_ptr<TcamvexAVIForm> form_;
};

}  // namespace camvex::windowtest
