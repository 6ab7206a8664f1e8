// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The component model the framework keys its persisted values by: every window, control and auxiliary
// object has a name (possibly empty) and an owner. The window layer maps its own objects onto this
// interface; NamedComponent serves everything that has no object of its own (and tests).

#include <string>

namespace camvex {

class Component {
public:
    virtual ~Component() = default;
    [[nodiscard]] virtual std::string Name() const = 0;
    // nullptr for the outermost object.
    [[nodiscard]] virtual const Component* Owner() const = 0;
};

class NamedComponent : public Component {
public:
    explicit NamedComponent(std::string name, const Component* owner = nullptr)
        : name_(std::move(name)), owner_(owner) {}
    [[nodiscard]] std::string Name() const override { return name_; }
    [[nodiscard]] const Component* Owner() const override { return owner_; }

private:
    std::string name_;
    const Component* owner_;
};

// The owner chain's names, outermost first, joined by "."; an empty name adds neither name nor dot.
// The application object (empty name) therefore leaves "camvexAVIForm.FrameRateValue.ScrollBar".
[[nodiscard]] std::string GetComponentPath(const Component& component);

}  // namespace camvex
