// SPDX-License-Identifier: GPL-3.0-or-later
// camvexAVI: the converter's window. The units start in the order scenetool uses (with the directory
// dialog's unit before the thread log), the main window runs the event loop, and the units shut down
// after the window is destroyed, so every persisted control has written its value by then.

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>
#include <memory>

#include "TcamvexAVIForm.h"
#include "TerminationRequest.h"
#include "WindowUnits.h"
#include "base/CommandLine.h"
#include "startup/Units.h"

int main(int argc, char** argv) {
    // Kept before Qt sees them: the framework reads its switches from the untouched arguments.
    camvex::SetProgramArguments(argc, argv);
    QApplication application(argc, argv);
    // No application display name: the desktop would append it to every title, and the folder dialog's
    // title is "Select Directory" alone.

    camvex::RegisterWindowUnits();
    try {
        camvex::Units::StartUpAll();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("camvex AVI Converter"),
                              QString::fromUtf8(error.what()));
        return 1;
    }

    int exitCode = 0;
    {
        camvex::TcamvexAVIForm form;
        const camvex::TerminationRequest termination(form);
        form.show();
        exitCode = QApplication::exec();
    }

    try {
        camvex::Units::ShutDownAll();
    } catch (const std::exception& error) {
        std::cerr << "camvexAVI: " << error.what() << "\n";
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
