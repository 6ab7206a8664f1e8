// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language walks' view of a Qt object (a form, a control, an action): which texts it declares and
// which components it owns. Captions: window title, a tab page's tab text, button/label text, group box
// title, action text, TkvValue/TkvPanel caption; a container with child widgets carries an empty,
// unwritable caption. Hints: every widget's and action's tool tip. Lists: the radio group's and the
// standard combo box's items. Objects named "qt_..." are Qt's own parts: skipped, their contents not.

#include <QPointer>

#include "language/Translatable.h"

class QObject;

namespace camvex {

class TranslatableObject : public Translatable {
public:
    explicit TranslatableObject(QObject* object);

    [[nodiscard]] std::string Name() const override;
    [[nodiscard]] std::vector<std::unique_ptr<Translatable>> OwnedComponents() const override;
    [[nodiscard]] bool BoundToAction() const override;
    [[nodiscard]] bool CarriesText(TextProperty property) const override;
    [[nodiscard]] bool PublishesText(TextProperty property) const override;
    [[nodiscard]] std::string Text(TextProperty property) const override;
    void SetText(TextProperty property, const std::string& text) override;
    [[nodiscard]] bool InheritsFrom(std::string_view className) const override;
    [[nodiscard]] std::vector<std::string> ListLines(std::string_view property) const override;
    void SetListLines(std::string_view property, const std::vector<std::string>& lines) override;
    [[nodiscard]] bool IsTreeView() const override;
    [[nodiscard]] std::vector<std::string> TreeTexts() const override;
    void SetTreeTexts(const std::vector<std::string>& texts) override;

private:
    QPointer<QObject> object_;
};

}  // namespace camvex
