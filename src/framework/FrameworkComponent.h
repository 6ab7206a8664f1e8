// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the framework's Qt objects map onto the component model: a component's name is its Qt object
// name; its owner is the nearest enclosing window (the form) or the nearest enclosing object marked as
// owning its parts (a TkvValue owns its slider), not simply its Qt parent, so a check box inside a group
// box on a tab page still keys as "camvexAVIForm.PreviewCheckBox". A window is owned by the application
// (empty name), whatever its Qt parent.
//
// Loading: a framework control is "loading" from its construction until the form calls
// FinishLoading(form) at the end of its constructor. Only then do persisted controls register and the
// form's TkvLanguage export and translate; set-up values given before it are not the user's changes.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "persisted/Component.h"

namespace camvex {

// A framework object that finishes its set-up when its form has been built.
class FrameworkLoadable {
public:
    virtual ~FrameworkLoadable() = default;
    virtual void Loaded() = 0;
    [[nodiscard]] virtual bool IsLoading() const = 0;
};

// Calls Loaded() on the root and on every framework object below it (Qt children, depth first, in
// creation order) that is still loading.
void FinishLoading(QObject* root);

// The object owns the components created below it (set by controls that have named parts).
void MarkComponentOwner(QObject* object);
// Makes `owner` the component owner of `object`, whatever its Qt parents (nullptr: back to the rule).
void SetComponentOwner(QObject* object, QObject* owner);
// nullptr for a window and for an object without an owning ancestor.
[[nodiscard]] QObject* ComponentOwnerOf(const QObject* object);
// Whether the object starts a new level of the component path (a window or a marked owner).
[[nodiscard]] bool IsComponentOwner(const QObject* object);

// The component view of a Qt object, for the persisted-value accessors: name = object name, owner chain
// as above. Built on demand; keep it no longer than the object.
class QtComponent : public Component {
public:
    explicit QtComponent(const QObject* object);
    [[nodiscard]] std::string Name() const override;
    [[nodiscard]] const Component* Owner() const override { return owner_.get(); }

private:
    std::string name_;
    std::unique_ptr<QtComponent> owner_;
};

// Failures raised inside Qt's event handling (a value that cannot be written when focus leaves a
// control) must not unwind through Qt; they go to this handler. By default they reach the debug log and
// Qt's warning output; the window may show them in a message box.
void SetFrameworkErrorHandler(std::function<void(const std::string& message)> handler);
void ReportFrameworkError(const std::string& message);
// Runs `action`, handing any exception to the error handler.
void RunReportingErrors(const std::function<void()>& action);

}  // namespace camvex
