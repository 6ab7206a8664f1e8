// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' entry: the QApplication lives in main's scope, so it is gone before the exit
// handlers tear down Qt's own static objects (a static application object crashes there).

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
