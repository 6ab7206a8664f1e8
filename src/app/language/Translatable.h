// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the language walks need of a component: its name, what it owns, and the texts it declares.
// The window layer adapts its widgets and actions to this; the walks never see a widget. A component
// declares each text property explicitly instead of having it discovered.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace camvex {

enum class TextProperty { Caption, Hint };

[[nodiscard]] inline std::string_view TextPropertyName(TextProperty property) {
    return property == TextProperty::Caption ? "Caption" : "Hint";
}

class Translatable {
public:
    virtual ~Translatable() = default;

    // The component name; an empty name leaves the component and all it owns out of the walks.
    [[nodiscard]] virtual std::string Name() const = 0;
    // The components it owns, named or not, in ownership order.
    [[nodiscard]] virtual std::vector<std::unique_ptr<Translatable>> OwnedComponents() const = 0;

    // A component bound to an action shows the action's texts; only the action is translated.
    [[nodiscard]] virtual bool BoundToAction() const { return false; }

    // Whether the component takes part in the property at all (exported, looked up).
    [[nodiscard]] virtual bool CarriesText(TextProperty) const { return false; }
    // Carried but not published (a container without a caption of its own): reads as empty, is never set.
    [[nodiscard]] virtual bool PublishesText(TextProperty property) const { return CarriesText(property); }
    [[nodiscard]] virtual std::string Text(TextProperty) const { return {}; }
    virtual void SetText(TextProperty, const std::string&) {}

    // Whether the component's class is className or derives from it (for the list-property registry).
    [[nodiscard]] virtual bool InheritsFrom(std::string_view className) const = 0;
    [[nodiscard]] virtual std::vector<std::string> ListLines(std::string_view /*property*/) const {
        return {};
    }
    // The list holds exactly these lines afterwards.
    virtual void SetListLines(std::string_view /*property*/, const std::vector<std::string>& /*lines*/) {}

    // A tree view's node texts, each node before its children.
    [[nodiscard]] virtual bool IsTreeView() const { return false; }
    [[nodiscard]] virtual std::vector<std::string> TreeTexts() const { return {}; }
    // Same count and order as TreeTexts.
    virtual void SetTreeTexts(const std::vector<std::string>& /*texts*/) {}
};

}  // namespace camvex
