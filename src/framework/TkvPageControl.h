// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tab pages (the main window's "Main" and log pages). A page's caption is its tab text; the language
// files key it by the page's name ("TcamvexAVIForm.MainTabSheet.Caption"). Use AddPage so the page is
// named; its accessible name follows the tab text.

#include <QTabWidget>

namespace camvex {

class TkvPageControl : public QTabWidget {
    Q_OBJECT
public:
    TkvPageControl(QWidget* parent, const QString& name) : QTabWidget(parent) { setObjectName(name); }

    // A new page named `pageName` with the tab text `caption`; the control owns it.
    QWidget* AddPage(const QString& pageName, const QString& caption) {
        auto* page = new QWidget(this);
        page->setObjectName(pageName);
        page->setAccessibleName(caption);
        addTab(page, caption);
        return page;
    }
};

}  // namespace camvex
