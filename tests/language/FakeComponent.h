// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A component tree for the language walks without any window: each node declares its texts and lists.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language/Translatable.h"

namespace camvex::test_support {

// FakeComponent holds one node's texts, lists and class names, and owns its children.
// FakeTranslatable wraps a reference to one node and answers the Translatable calls from its
// fields. OwnedComponents builds a fresh wrapper for each child on every call. The setters write
// straight into the wrapped node, so a test can read what a walk changed from the FakeComponent
// tree. A caption or hint set to nullopt is not carried at all, which is different from one that
// holds an empty string.
struct FakeComponent {
    std::string name;
    std::optional<std::string> caption;  // nullopt: carries no caption
    std::optional<std::string> hint;
    // Only the caption depends on this flag; a hint is published whenever it is carried.
    bool captionPublished = true;
    bool boundToAction = false;
    // InheritsFrom matches a class name against this list exactly, by full string.
    std::vector<std::string> classChain;
    std::vector<std::string> items;
    // Having a value at all, even an empty vector, makes IsTreeView true.
    std::optional<std::vector<std::string>> treeTexts;
    std::vector<std::unique_ptr<FakeComponent>> owned;

    // The returned reference stays valid when later Adds grow the vector, because each child lives
    // behind its own unique_ptr.
    FakeComponent& Add(std::string childName) {
        owned.push_back(std::make_unique<FakeComponent>());
        owned.back()->name = std::move(childName);
        return *owned.back();
    }
};

class FakeTranslatable : public Translatable {
public:
    explicit FakeTranslatable(FakeComponent& component) : c_(component) {}

    [[nodiscard]] std::string Name() const override { return c_.name; }
    [[nodiscard]] std::vector<std::unique_ptr<Translatable>> OwnedComponents() const override {
        std::vector<std::unique_ptr<Translatable>> owned;
        // The new wrappers only refer to the child nodes. The caller owns the wrappers, and the
        // nodes stay owned by this tree.
        for (const auto& child : c_.owned) owned.push_back(std::make_unique<FakeTranslatable>(*child));
        return owned;
    }
    [[nodiscard]] bool BoundToAction() const override { return c_.boundToAction; }
    [[nodiscard]] bool CarriesText(TextProperty property) const override {
        return Slot(property).has_value();
    }
    [[nodiscard]] bool PublishesText(TextProperty property) const override {
        // Example: a node with caption "" and captionPublished false carries a caption but does
        // not publish it, while its hint "" would be published.
        return CarriesText(property) && (property == TextProperty::Hint || c_.captionPublished);
    }
    [[nodiscard]] std::string Text(TextProperty property) const override {
        // A text the node does not carry reads as an empty string.
        return Slot(property).value_or("");
    }
    void SetText(TextProperty property, const std::string& text) override {
        (property == TextProperty::Caption ? c_.caption : c_.hint) = text;
    }
    [[nodiscard]] bool InheritsFrom(std::string_view className) const override {
        return std::find(c_.classChain.begin(), c_.classChain.end(), className) != c_.classChain.end();
    }
    // The list name is ignored: every list property of a node reads and writes the same items.
    [[nodiscard]] std::vector<std::string> ListLines(std::string_view) const override { return c_.items; }
    void SetListLines(std::string_view, const std::vector<std::string>& lines) override { c_.items = lines; }
    [[nodiscard]] bool IsTreeView() const override { return c_.treeTexts.has_value(); }
    [[nodiscard]] std::vector<std::string> TreeTexts() const override {
        return c_.treeTexts.value_or(std::vector<std::string>{});
    }
    void SetTreeTexts(const std::vector<std::string>& texts) override { c_.treeTexts = texts; }

private:
    [[nodiscard]] const std::optional<std::string>& Slot(TextProperty property) const {
        return property == TextProperty::Caption ? c_.caption : c_.hint;
    }
    // Only a reference is held, so the FakeComponent has to outlive the wrapper.
    FakeComponent& c_;
};

}  // namespace camvex::test_support
