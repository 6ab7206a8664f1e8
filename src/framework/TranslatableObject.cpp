// SPDX-License-Identifier: GPL-3.0-or-later
#include "TranslatableObject.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "ActionLinked.h"
#include "FrameworkComponent.h"
#include "TkvAction.h"
#include "TkvComboBox.h"
#include "TkvPanel.h"
#include "TkvRadioGroup.h"
#include "TkvTreeView.h"
#include "TkvValue.h"

namespace camvex {
namespace {

// An empty or ordinary name does not match the "qt_" prefix, so only objects named with that
// prefix are treated as Qt's own parts.
bool IsQtPart(const QObject* object) { return object->objectName().startsWith(QLatin1String("qt_")); }

// The tab widget and index when the widget is a page of a tab widget.
QTabWidget* TabOf(const QObject* object, int& index) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || widget->parent() == nullptr) return nullptr;
    // A QTabWidget keeps its pages in a QStackedWidget child, so a page is recognised by the chain
    // page, then stack, then tab widget; any other parent ends the check with null.
    auto* stack = qobject_cast<QStackedWidget*>(widget->parent());
    if (stack == nullptr) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parent());
    if (tabs == nullptr) return nullptr;
    // indexOf gives -1 for a widget the stack holds but the tab widget does not list; index is
    // written even then, so callers read it only when a tab widget is returned.
    index = tabs->indexOf(const_cast<QWidget*>(widget));
    return index >= 0 ? tabs : nullptr;
}

// Only direct children are checked, and only widgets count, so a layout, action or timer child
// alone leaves this false.
bool HasChildWidget(const QObject* object) {
    for (const QObject* child : object->children()) {
        if (child->isWidgetType()) return true;
    }
    return false;
}

// `owner` stays fixed while `node` descends, so every component found at any depth is tested
// against the same owner.
void CollectOwned(QObject* owner, QObject* node, std::vector<std::unique_ptr<Translatable>>& owned) {
    for (QObject* child : node->children()) {
        // A child that is its own window is skipped together with everything below it.
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isWindow()) continue;
        // A Qt part is not listed itself, but its children are searched with the same owner.
        if (IsQtPart(child)) {
            CollectOwned(owner, child, owned);
            continue;
        }
        if (ComponentOwnerOf(child) == owner) owned.push_back(std::make_unique<TranslatableObject>(child));
        // What a marked owner holds belongs to it; anything else below still belongs to `owner`.
        if (!IsComponentOwner(child)) CollectOwned(owner, child, owned);
    }
}

// Removes every '&', so "&Open" becomes "Open"; a doubled "&&" is removed entirely as well.
QString WithoutAccelerator(QString text) { return text.remove(QLatin1Char('&')); }

}  // namespace

// object_ is a QPointer, which reads as null once the QObject is destroyed; that is why every
// method checks it first.
TranslatableObject::TranslatableObject(QObject* object) : object_(object) {}

std::string TranslatableObject::Name() const {
    return object_ ? object_->objectName().toStdString() : std::string();
}

// The walk starts with the object as both owner and starting node, so only its descendants can be
// listed, never the object itself; the caller owns the returned wrappers.
std::vector<std::unique_ptr<Translatable>> TranslatableObject::OwnedComponents() const {
    std::vector<std::unique_ptr<Translatable>> owned;
    if (object_) CollectOwned(object_, object_, owned);
    return owned;
}

// An ActionLinked object answers by its linked action, even when it is also a tool button;
// otherwise only a QToolButton with a default action counts.
bool TranslatableObject::BoundToAction() const {
    if (!object_) return false;
    if (const auto* linked = dynamic_cast<const ActionLinked*>(object_.data()))
        return linked->LinkedAction() != nullptr;
    if (const auto* toolButton = qobject_cast<const QToolButton*>(object_))
        return toolButton->defaultAction() != nullptr;
    return false;
}

// This is the gate for Text and SetText: a kind added here must also be handled in both of their
// branch chains. Hints come from any widget or QAction; captions come from windows, tab pages and
// the listed types.
bool TranslatableObject::PublishesText(TextProperty property) const {
    const QObject* object = object_;
    if (object == nullptr) return false;
    if (property == TextProperty::Hint) return object->isWidgetType() || qobject_cast<const QAction*>(object);
    int tabIndex = 0;
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow()) return true;
    return TabOf(object, tabIndex) != nullptr || qobject_cast<const TkvValue*>(object) ||
           qobject_cast<const TkvPanel*>(object) || qobject_cast<const QAbstractButton*>(object) ||
           qobject_cast<const QLabel*>(object) || qobject_cast<const QGroupBox*>(object) ||
           qobject_cast<const QAction*>(object);
}

// For captions only, this widens PublishesText to tab widgets, scroll areas and any widget with a
// direct child widget. Those report a caption that Text returns empty and SetText ignores; for
// example, a plain QWidget holding a QLineEdit.
bool TranslatableObject::CarriesText(TextProperty property) const {
    if (PublishesText(property)) return true;
    const QObject* object = object_;
    if (object == nullptr || property != TextProperty::Caption) return false;
    return qobject_cast<const QTabWidget*>(object) || qobject_cast<const QScrollArea*>(object) ||
           (object->isWidgetType() && HasChildWidget(object));
}

// The order of checks picks the text: a window answers by its title before any type test, and a
// tab page answers by its tab text even when it is a TkvPanel or a button.
std::string TranslatableObject::Text(TextProperty property) const {
    QObject* object = object_;
    if (object == nullptr || !PublishesText(property)) return {};
    if (property == TextProperty::Hint) {
        // TkvAction is tried before QAction, so its own Hint is used instead of the tool tip.
        if (const auto* action = qobject_cast<const TkvAction*>(object)) return action->Hint().toStdString();
        if (const auto* action = qobject_cast<const QAction*>(object)) {
            // QAction falls back to its text for a tool tip nobody set.
            const QString tip = action->toolTip();
            // Example: text "&Open" with no tool tip set gives toolTip() "Open", which equals the
            // stripped text, so the result is empty. A tool tip set explicitly to "Open" reads as
            // empty too.
            return tip == WithoutAccelerator(action->text()) ? std::string() : tip.toStdString();
        }
        // Only widgets reach here: PublishesText let through only widgets and actions for hints,
        // and both action kinds returned above.
        return static_cast<const QWidget*>(object)->toolTip().toStdString();
    }
    int tabIndex = 0;
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow()) {
        return widget->windowTitle().toStdString();
    }
    if (const QTabWidget* tabs = TabOf(object, tabIndex)) return tabs->tabText(tabIndex).toStdString();
    if (const auto* value = qobject_cast<const TkvValue*>(object)) return value->Caption().toStdString();
    if (const auto* panel = qobject_cast<const TkvPanel*>(object)) return panel->Caption().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(object))
        return button->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(object)) return label->text().toStdString();
    if (const auto* group = qobject_cast<const QGroupBox*>(object)) return group->title().toStdString();
    if (const auto* action = qobject_cast<const QAction*>(object)) return action->text().toStdString();
    return {};
}

void TranslatableObject::SetText(TextProperty property, const std::string& text) {
    QObject* object = object_;
    if (object == nullptr || !PublishesText(property)) return;
    // fromStdString reads the text as UTF-8.
    const QString value = QString::fromStdString(text);
    if (property == TextProperty::Hint) {
        if (auto* action = qobject_cast<TkvAction*>(object)) {
            action->SetHint(value);
        } else if (auto* plainAction = qobject_cast<QAction*>(object)) {
            plainAction->setToolTip(value);
        } else {
            static_cast<QWidget*>(object)->setToolTip(value);
        }
        return;
    }
    // The widget is taken before the branches because the accessible-name step after them needs
    // it.
    auto* widget = qobject_cast<QWidget*>(object);
    int tabIndex = 0;
    if (widget != nullptr && widget->isWindow()) {
        widget->setWindowTitle(value);
    } else if (QTabWidget* tabs = TabOf(object, tabIndex)) {
        tabs->setTabText(tabIndex, value);
    } else if (auto* kvValue = qobject_cast<TkvValue*>(object)) {
        kvValue->SetCaption(value);
    } else if (auto* panel = qobject_cast<TkvPanel*>(object)) {
        panel->SetCaption(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(value);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(value);
    }
    // The accessible name is the caption; a label is read by its current text instead.
    if (widget != nullptr && !widget->isWindow() && qobject_cast<QLabel*>(widget) == nullptr)
        widget->setAccessibleName(WithoutAccelerator(value));
}

// Two class names get special rules. Any other name is compared against each class in the
// meta-object chain, and only classes with their own meta-object appear in that chain.
bool TranslatableObject::InheritsFrom(std::string_view className) const {
    const QObject* object = object_;
    if (object == nullptr) return false;
    // The framework's radio group derives from the standard one; its skinned combo box does not.
    if (className == "TRadioGroup") return qobject_cast<const TkvRadioGroup*>(object) != nullptr;
    if (className == "TComboBox") {
        return qobject_cast<const QComboBox*>(object) != nullptr &&
               qobject_cast<const TkvComboBox*>(object) == nullptr;
    }
    for (const QMetaObject* meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
        const std::string_view name(meta->className());
        // Only the part after the last colon is compared: "camvex::TkvValue" matches "TkvValue",
        // and a name without a colon is compared whole.
        const auto colon = name.rfind(':');
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == className) return true;
    }
    return false;
}

// Only "Items" is listed; any other property, another kind of object or a destroyed object gives
// an empty list.
std::vector<std::string> TranslatableObject::ListLines(std::string_view property) const {
    std::vector<std::string> lines;
    if (property != "Items" || !object_) return lines;
    if (const auto* group = qobject_cast<const TkvRadioGroup*>(object_)) {
        for (const QString& item : group->Items()) lines.push_back(item.toStdString());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(object_)) {
        for (int i = 0; i < combo->count(); ++i) lines.push_back(combo->itemText(i).toStdString());
    }
    return lines;
}

void TranslatableObject::SetListLines(std::string_view property, const std::vector<std::string>& lines) {
    if (property != "Items" || !object_) return;
    QStringList items;
    for (const std::string& line : lines) items.push_back(QString::fromStdString(line));
    if (auto* group = qobject_cast<TkvRadioGroup*>(object_)) {
        group->SetItems(items);
    } else if (auto* combo = qobject_cast<QComboBox*>(object_)) {
        // clear() drops the selection, so the index is kept and restored when it still fits. Saved
        // 2 with two new items is not restored. Saved -1 passes the test and sets -1 again, so no
        // item is selected.
        const int selected = combo->currentIndex();
        combo->clear();
        combo->addItems(items);
        if (selected < combo->count()) combo->setCurrentIndex(selected);
    }
}

// qobject_cast of a null pointer gives null, so a destroyed object is not a tree view.
bool TranslatableObject::IsTreeView() const { return qobject_cast<const TkvTreeView*>(object_) != nullptr; }

std::vector<std::string> TranslatableObject::TreeTexts() const {
    std::vector<std::string> texts;
    if (const auto* tree = qobject_cast<const TkvTreeView*>(object_)) {
        for (const QString& text : tree->NodeTexts()) texts.push_back(text.toStdString());
    }
    return texts;
}

// The whole list is handed over in one call; any object that is not a TkvTreeView is left
// unchanged.
void TranslatableObject::SetTreeTexts(const std::vector<std::string>& texts) {
    auto* tree = qobject_cast<TkvTreeView*>(object_);
    if (tree == nullptr) return;
    QStringList nodeTexts;
    for (const std::string& text : texts) nodeTexts.push_back(QString::fromStdString(text));
    tree->SetNodeTexts(nodeTexts);
}

}  // namespace camvex
