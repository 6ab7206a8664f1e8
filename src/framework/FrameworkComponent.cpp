// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameworkComponent.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <exception>

#include "log/DebugLog.h"

namespace camvex {
namespace {

// Names of Qt dynamic properties; the first holds a bool flag, the second a QPointer, so an owner
// that has been destroyed later reads as null.
constexpr const char* kOwnsPartsProperty = "kvComponentOwner";
constexpr const char* kExplicitOwnerProperty = "kvExplicitOwner";

// A function-local static gives one handler for the whole process; it stays empty until
// SetFrameworkErrorHandler gives it one.
std::function<void(const std::string&)>& ErrorHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

// Each child is finished before its own children are visited; objects that are no longer loading
// are skipped, so running the walk a second time calls nothing again.
void FinishLoadingBelow(QObject* object) {
    for (QObject* child : object->children()) {
        if (auto* loadable = dynamic_cast<FrameworkLoadable*>(child); loadable && loadable->IsLoading()) {
            loadable->Loaded();
        }
        FinishLoadingBelow(child);
    }
}

}  // namespace

void FinishLoading(QObject* root) {
    if (root == nullptr) return;
    if (auto* loadable = dynamic_cast<FrameworkLoadable*>(root); loadable && loadable->IsLoading()) {
        loadable->Loaded();
    }
    FinishLoadingBelow(root);
}

void MarkComponentOwner(QObject* object) { object->setProperty(kOwnsPartsProperty, true); }

void SetComponentOwner(QObject* object, QObject* owner) {
    // Passing nullptr stores a null QPointer, which ComponentOwnerOf treats like no explicit
    // owner.
    object->setProperty(kExplicitOwnerProperty, QVariant::fromValue(QPointer<QObject>(owner)));
}

bool IsComponentOwner(const QObject* object) {
    if (object == nullptr) return false;
    // A window counts as an owner whether or not it carries the flag.
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow()) return true;
    return object->property(kOwnsPartsProperty).toBool();
}

QObject* ComponentOwnerOf(const QObject* object) {
    if (object == nullptr) return nullptr;
    // This window check comes before the explicit owner, so a window has no owner even when
    // SetComponentOwner gave it one.
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow())
        return nullptr;
    const QVariant explicitOwner = object->property(kExplicitOwnerProperty);
    if (explicitOwner.isValid()) {
        // When the explicit owner has been destroyed, data() is null and the ancestor walk below
        // decides instead.
        if (QObject* owner = explicitOwner.value<QPointer<QObject>>().data()) return owner;
    }
    // Starts at the parent and stops at the first owner: for a check box in a group box on a tab
    // page, neither box nor page is an owner, so the form window is.
    for (QObject* ancestor = object->parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
        if (IsComponentOwner(ancestor)) return ancestor;
    }
    return nullptr;
}

QtComponent::QtComponent(const QObject* object) : name_(object->objectName().toStdString()) {
    // The owner's QtComponent builds its own owner in the same way, so the chain ends at the
    // window, whose ComponentOwnerOf is nullptr.
    if (QObject* owner = ComponentOwnerOf(object)) owner_ = std::make_unique<QtComponent>(owner);
}

std::string QtComponent::Name() const { return name_; }

void SetFrameworkErrorHandler(std::function<void(const std::string&)> handler) {
    ErrorHandler() = std::move(handler);
}

void ReportFrameworkError(const std::string& message) {
    // An installed handler takes the message in place of the warning and the debug log.
    if (ErrorHandler()) {
        ErrorHandler()(message);
        return;
    }
    qWarning("%s", message.c_str());
    // A failing log write is swallowed, because this runs inside Qt's event handling, where
    // nothing may unwind.
    try {
        DebugLog(message);
    } catch (...) {
        // The debug log is best effort.
    }
}

void RunReportingErrors(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        // Exceptions without what() are reported as "unknown failure"; no exception leaves this
        // function.
        ReportFrameworkError(error.what());
    } catch (...) {
        ReportFrameworkError("unknown failure");
    }
}

}  // namespace camvex
