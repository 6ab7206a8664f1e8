// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one QGuiApplication a test program that draws with Qt needs, on the offscreen platform.

#include <QGuiApplication>

namespace camvex::test_support {

// Makes the application on first use; later calls (and programs that made their own) keep it.
inline void EnsureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "camvex-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

}  // namespace camvex::test_support
