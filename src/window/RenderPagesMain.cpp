// SPDX-License-Identifier: GPL-3.0-or-later
// camvexAVI-pages OUTPUT_FOLDER: renders the main window's four pages into PNG pictures, offscreen, as
// a first start shows them (a scratch program folder with the shipped skin and languages), for the
// README. scripts/render-window-pages.sh runs it.

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <filesystem>
#include <iostream>
#include <string>

#include "TcamvexAVIForm.h"
#include "TkvPageControl.h"
#include "WindowUnits.h"
#include "base/CommandLine.h"
#include "base/Paths.h"
#include "startup/Units.h"

namespace {

// Creates a fresh, uniquely named folder under the temporary directory and copies the program
// folder's Skins and Language trees into it, so the window starts from a program folder holding
// only the shipped files. A copy that fails is ignored and leaves that tree absent.
std::filesystem::path MakeScratchProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camvexAVI-pages-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // std::string passed through data(); a failure throws and ends the program.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    const std::filesystem::path programs = camvex::GetExeDir();
    for (const char* shipped : {"Skins", "Language"}) {
        std::error_code ignored;
        std::filesystem::copy(programs / shipped, folder / shipped, std::filesystem::copy_options::recursive,
                              ignored);
    }
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 for a wrong call, 1 when any page picture could not be written, otherwise 0.
    if (argc != 2) {
        std::cerr << "usage: camvexAVI-pages OUTPUT_FOLDER\n";
        return 2;
    }
    // Set before the QApplication is built, because Qt picks its platform when the application
    // object is created; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path output = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(output);
    camvex::SetProgramArguments({});
    QApplication application(argc, argv);
    const std::filesystem::path scratch = MakeScratchProgramFolder();
    // The program's own location now lies in the scratch folder, so the units started next work
    // from the scratch copy; the folder must exist before this and the units must start after it.
    camvex::OverrideExeFileName((scratch / "camvexAVI").string());
    camvex::RegisterWindowUnits();
    camvex::Units::StartUpAll();
    int exitCode = 0;
    {
        // Scoped so the form is destroyed before Units::ShutDownAll runs.
        camvex::TcamvexAVIForm form;
        form.show();
        QApplication::processEvents();  // the start-up message
        for (int page = 0; page < form.PageControl->count(); ++page) {
            // Each page is made current and the events are processed, so it is laid out and
            // painted before the grab; a page whose objectName is X is written as page-X.png.
            form.PageControl->setCurrentIndex(page);
            QApplication::processEvents();
            const QString name = form.PageControl->widget(page)->objectName();
            const QString file =
                QString::fromStdString((output / ("page-" + name.toStdString() + ".png")).string());
            if (!form.grab().save(file)) {
                std::cerr << "cannot write " << file.toStdString() << "\n";
                exitCode = 1;
            } else {
                std::cout << file.toStdString() << "\n";
            }
        }
    }
    camvex::Units::ShutDownAll();
    std::error_code ignored;
    // The scratch folder goes again; a failure to remove it is ignored.
    std::filesystem::remove_all(scratch, ignored);
    return exitCode;
}
