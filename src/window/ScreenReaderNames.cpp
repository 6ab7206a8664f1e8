// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenReaderNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "TcamvexAVIForm.h"
#include "TkvValue.h"

namespace camvex {
namespace {

// Turns a caption into what a reader says: every ampersand is dropped, the ends trimmed and one
// closing colon cut, e.g. "&Output folder: " becomes "Output folder:" after the trim, then "Output
// folder".
QString Spoken(QString caption) {
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

// The caption of the tab page that holds the widget, empty when it is on none.
QString PageCaption(const QWidget* widget) {
    // Walks up from the widget itself to the window; a tab page is a widget whose parent is a
    // QStackedWidget whose own parent is a QTabWidget, which is how QTabWidget holds its pages.
    for (const QWidget* page = widget; page != nullptr && !page->isWindow(); page = page->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(page->parentWidget());
        const auto* tabs =
            stack != nullptr ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs == nullptr) continue;
        // indexOf takes a non-const pointer, hence the cast; -1 means the stack belongs to some
        // other widget, and the walk goes on upward.
        const int index = tabs->indexOf(const_cast<QWidget*>(page));
        if (index >= 0) return Spoken(tabs->tabText(index));
    }
    return {};
}

// The name from the widget's own caption; empty when it has none.
QString CaptionName(const QWidget* widget) {
    // Order matters: a TkvValue first, then a tool button with an action before the general button
    // case, since a QToolButton is also a QAbstractButton and its own text would otherwise be
    // used.
    if (const auto* value = qobject_cast<const TkvValue*>(widget)) return Spoken(value->Caption());
    if (const auto* toolButton = qobject_cast<const QToolButton*>(widget);
        toolButton != nullptr && toolButton->defaultAction() != nullptr)
        return Spoken(toolButton->defaultAction()->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return Spoken(button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return Spoken(group->title());
    return {};
}

// Drop-down lists and scroll areas (lists, texts, trees) are the controls that fall back to their
// page's caption.
bool TakesPageCaption(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

// Given to Qt's accessibility: for an object whose class name is the main form's it builds a
// widget interface with the Window role; null lets Qt choose its usual interface for every other
// class.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TcamvexAVIForm::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

void NameControlsForScreenReaders(QWidget* window) {
    // findChildren leaves out the window itself, so a name set on it stays; child windows below it
    // are skipped in each pass.
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->isWindow()) continue;
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            // With no fixed name a label is read by the text it shows at that moment.
            widget->setAccessibleName(QString());
            continue;
        }
        QString name = CaptionName(widget);
        if (name.isEmpty() && !widget->toolTip().isEmpty()) name = Spoken(widget->toolTip());
        // An empty result leaves whatever name the widget already had.
        if (!name.isEmpty()) widget->setAccessibleName(name);
    }
    // A label that focuses a control names it.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Runs after the first pass, so a label's text replaces a caption or hint name given to
        // its buddy there.
        if (label->buddy() != nullptr && !Spoken(label->text()).isEmpty())
            label->buddy()->setAccessibleName(Spoken(label->text()));
    }
    for (QWidget* widget : widgets) {
        if (widget->isWindow()) continue;
        // Removed before the page-caption check, so a list whose name only repeated its component
        // name can still take its page's caption.
        if (widget->accessibleName() == widget->objectName()) widget->setAccessibleName(QString());
        if (widget->accessibleName().isEmpty() && TakesPageCaption(widget))
            widget->setAccessibleName(PageCaption(widget));
    }
    // Last, so the scroll bars and pop-up lists copy the final names.
    NameScrollParts(window);
}

void NameScrollParts(QWidget* window) {
    // Each part copies its owner's name as it is now, so this has to run again whenever owner
    // names change afterwards.
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            bar->setAccessibleName(area->accessibleName());
    }
    for (QComboBox* list : window->findChildren<QComboBox*>())
        list->view()->setAccessibleName(list->accessibleName());
}

void InstallWindowAccessibility() {
    // A function-local static is initialised once even with several threads, so the factory is
    // installed on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(&WindowInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace camvex
