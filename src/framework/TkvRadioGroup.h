// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A group of radio buttons, one per line of Items, whose selected index persists (section "Integer",
// -1 for none). Items is a list property: the language files translate its lines
// ("<Form class>.<name>.Items", keys 0, 1, ...). Every change of the selection after loading is written
// when focus leaves the group or it is destroyed.

#include <QGroupBox>
#include <QStringList>
#include <vector>

#include "RemanentControlBase.h"

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace camvex {

class TkvRadioGroup : public QGroupBox, public RemanentControlBase {
    Q_OBJECT
public:
    TkvRadioGroup(QWidget* parent, const QString& name, const QString& caption = {});
    ~TkvRadioGroup() override;

    void SetRemanent(bool value) { StoreRemanent(value); }

    [[nodiscard]] QStringList Items() const { return items_; }
    // Keeps the selected index when it is still in range.
    void SetItems(const QStringList& items);
    [[nodiscard]] int ItemIndex() const { return itemIndex_; }
    // -1 or an index outside the items clears the selection.
    void SetItemIndex(int index);
    [[nodiscard]] QRadioButton* Button(int index) const;

    void Loaded() override;
    void RestoreRemanentValue() override;
    void WritePendingValue();

signals:
    void itemIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildButtons();
    void ButtonClicked(int index);

    QStringList items_;
    int itemIndex_ = -1;
    QVBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};

}  // namespace camvex
