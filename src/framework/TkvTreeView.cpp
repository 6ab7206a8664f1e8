// SPDX-License-Identifier: GPL-3.0-or-later
#include "TkvTreeView.h"

#include <QVBoxLayout>

#include "TkvPanel.h"

namespace camvex {
namespace {

// Pre-order: the node first, then each child's subtree in child order.
void CollectInTreeOrder(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& nodes) {
    nodes.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) CollectInTreeOrder(node->child(i), nodes);
}

// The whole tree in pre-order, so position i matches translation key i.
std::vector<QTreeWidgetItem*> NodesInTreeOrder(const QTreeWidget& tree) {
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) CollectInTreeOrder(tree.topLevelItem(i), nodes);
    return nodes;
}

}  // namespace

TkvTreeView::TkvTreeView(QWidget* parent, const QString& name) : QTreeWidget(parent) {
    setObjectName(name);
    setHeaderHidden(true);
    // Every change of the current node goes through CurrentChanged, which runs OnCheckFrame and
    // switches the shown control.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { CurrentChanged(current); });
}

TkvTreeView::~TkvTreeView() = default;

void TkvTreeView::SetNodeControl(QTreeWidgetItem* node, QWidget* control) {
    // A different previous control is freed. shown_ is cleared first so ShowControlOf never
    // touches the deleted widget. Passing the same control again keeps it.
    if (QWidget* old = NodeControl(node); old != nullptr && old != control) {
        if (shown_ == old) shown_ = nullptr;
        delete old;
    }
    // nullptr is stored too; the node then shows nothing.
    controls_[node] = control;
    if (control == nullptr) return;
    // Each control stays hidden until its node becomes current.
    control->hide();
    // Without a frame panel, the control keeps its parent. The panel gets one zero-margin layout
    // on first use, so every control fills it.
    if (framePanel_ != nullptr) {
        control->setParent(framePanel_);
        if (framePanel_->layout() == nullptr) {
            auto* layout = new QVBoxLayout(framePanel_);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        framePanel_->layout()->addWidget(control);
    }
    // A node that is already current gets no currentItemChanged signal, so its control is shown
    // here.
    if (node == currentItem()) ShowControlOf(node);
}

QWidget* TkvTreeView::NodeControl(QTreeWidgetItem* node) const {
    const auto found = controls_.find(node);
    return found == controls_.end() ? nullptr : found->second;
}

void TkvTreeView::DeleteNode(QTreeWidgetItem* node) {
    if (node == nullptr) return;
    std::vector<QTreeWidgetItem*> nodes;
    // The subtree is collected before deleting, because deleting the node also deletes its
    // children. The map entries are erased so no pointer to a freed item or control remains.
    CollectInTreeOrder(node, nodes);
    for (QTreeWidgetItem* each : nodes) {
        const auto found = controls_.find(each);
        if (found == controls_.end()) continue;
        if (found->second == shown_) {
            shown_->hide();
            shown_ = nullptr;
        }
        delete found->second;
        controls_.erase(found);
    }
    delete node;  // takes its children with it and leaves the tree
}

QStringList TkvTreeView::NodeTexts() const {
    QStringList texts;
    // Column 0 of every node in pre-order.
    for (QTreeWidgetItem* node : NodesInTreeOrder(*this)) texts.push_back(node->text(0));
    return texts;
}

void TkvTreeView::SetNodeTexts(const QStringList& texts) {
    const auto nodes = NodesInTreeOrder(*this);
    // Pairs by position and stops at the shorter list. With three nodes and two texts, only the
    // first two nodes are renamed.
    for (std::size_t i = 0; i < nodes.size() && i < static_cast<std::size_t>(texts.size()); ++i) {
        nodes[i]->setText(0, texts[static_cast<int>(i)]);
    }
}

void TkvTreeView::CurrentChanged(QTreeWidgetItem* current) {
    // The handler runs before the new control is shown.
    if (onCheckFrame_) onCheckFrame_(*this, current);
    ShowControlOf(current);
}

void TkvTreeView::ShowControlOf(QTreeWidgetItem* node) {
    QWidget* control = NodeControl(node);
    // The previous control is hidden only when it differs. A null current node (for example, an
    // empty tree) leaves nothing shown.
    if (shown_ != nullptr && shown_ != control) shown_->hide();
    shown_ = control;
    if (control != nullptr) control->show();
}

}  // namespace camvex
