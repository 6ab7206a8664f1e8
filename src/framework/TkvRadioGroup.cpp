// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvRadioGroup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "startup/kvGeneral.h"

namespace camvex {

// The layout and the button group are children of the box and are freed with it. Because the group
// is exclusive, clicking a button unchecks the previous one. idClicked passes the id given to
// addButton, which RebuildButtons sets to the item's position.
TkvRadioGroup::TkvRadioGroup(QWidget* parent, const QString& name, const QString& caption)
    : QGroupBox(caption, parent), layout_(new QVBoxLayout(this)), group_(new QButtonGroup(this)) {
    setObjectName(name);
    setAccessibleName(caption);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { ButtonClicked(index); });
}

// Writes a selection the user changed before the group leaves the remanent registry.
TkvRadioGroup::~TkvRadioGroup() {
    RunReportingErrors([this] { WritePendingValue(); });
    UnregisterRemanent(this);
}

void TkvRadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    RebuildButtons();
    // A selection beyond the new list is cleared. For example, index 3 with the items cut to two
    // becomes -1, which emits itemIndexChanged and may mark the value modified.
    if (itemIndex_ >= items_.size()) SetItemIndex(-1);
}

// Returns nullptr for -1 or any index out of range, so callers can pass itemIndex_ unchecked.
QRadioButton* TkvRadioGroup::Button(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < buttons_.size()
               ? buttons_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Replaces all buttons. Each new button's group id equals its item position, so a click reports
// the item index directly.
void TkvRadioGroup::RebuildButtons() {
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(items_[i], this);
        button->setAccessibleName(items_[i]);
        // The filter lets eventFilter see focus leaving each button, which triggers the write.
        button->installEventFilter(this);
        group_->addButton(button, i);
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
    // New buttons start unchecked, so the current selection is checked again. A programmatic
    // setChecked emits no idClicked, so this does not loop back into SetItemIndex.
    if (QRadioButton* selected = Button(itemIndex_)) selected->setChecked(true);
}

void TkvRadioGroup::SetItemIndex(int index) {
    // Normalises the index. With three items, 5 or -7 both become -1.
    if (index < -1 || index >= items_.size()) index = -1;
    // An unchanged index, such as a click on the already selected button, emits nothing and marks
    // nothing.
    if (index == itemIndex_) return;
    itemIndex_ = index;
    if (QRadioButton* selected = Button(index)) {
        selected->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group cannot uncheck its last button.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    // The value is marked for writing only when ChangeIsUsers holds; the signal is emitted in
    // every case.
    if (ChangeIsUsers()) modified_ = true;
    emit itemIndexChanged(itemIndex_);
}

void TkvRadioGroup::ButtonClicked(int index) { SetItemIndex(index); }

void TkvRadioGroup::Loaded() { FinishRemanentLoad(); }

void TkvRadioGroup::RestoreRemanentValue() {
    if (!remanent_) return;
    RestoringScope restoring(*this);
    // The current index is the default when nothing is stored. A stored index outside the items
    // becomes -1 through SetItemIndex.
    SetItemIndex(ReadRemanentInteger(QtComponent(this), itemIndex_));
}

void TkvRadioGroup::WritePendingValue() {
    // The flag is cleared before writing, so each change is written once.
    if (!modified_) return;
    modified_ = false;
    WriteRemanentInteger(QtComponent(this), itemIndex_);
}

bool TkvRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    // The focus sits on the buttons; leaving any of them for a widget outside the group writes.
    if (event->type() == QEvent::FocusOut) {
        // At FocusOut, focusWidget is already the widget receiving focus. Moving between the
        // group's own buttons therefore writes nothing, while null (no widget focused) does write.
        const QWidget* next = QApplication::focusWidget();
        if (next == nullptr || !isAncestorOf(next)) RunReportingErrors([this] { WritePendingValue(); });
    }
    // Returns the base result so the event still reaches the button.
    return QGroupBox::eventFilter(watched, event);
}

}  // namespace camvex
