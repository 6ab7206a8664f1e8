// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tree whose node texts take part in translation ("<Form class>.<name>.Tree", keys 0, 1, ... with
// each node before its children). A node may carry a control that is shown inside FramePanel, filling
// it, while the node is current; DeleteNode frees the control (hidden first when it was shown).
// OnCheckFrame runs when the current node changes, before its control is shown.

#include <QTreeWidget>
#include <functional>
#include <map>

namespace camvex {

class TkvTreePanel;

class TkvTreeView : public QTreeWidget {
    Q_OBJECT
public:
    TkvTreeView(QWidget* parent, const QString& name);
    ~TkvTreeView() override;

    [[nodiscard]] TkvTreePanel* FramePanel() const { return framePanel_; }
    void SetFramePanel(TkvTreePanel* panel) { framePanel_ = panel; }
    void SetOnCheckFrame(std::function<void(TkvTreeView&, QTreeWidgetItem*)> handler) {
        onCheckFrame_ = std::move(handler);
    }

    // The node's control; the tree takes it over (and frees it with the node).
    void SetNodeControl(QTreeWidgetItem* node, QWidget* control);
    [[nodiscard]] QWidget* NodeControl(QTreeWidgetItem* node) const;
    // Removes the node and its children, freeing their controls.
    void DeleteNode(QTreeWidgetItem* node);

    // Node texts (column 0) in tree order, and back in the same order.
    [[nodiscard]] QStringList NodeTexts() const;
    void SetNodeTexts(const QStringList& texts);

private:
    void CurrentChanged(QTreeWidgetItem* current);
    void ShowControlOf(QTreeWidgetItem* node);

    TkvTreePanel* framePanel_ = nullptr;
    std::map<QTreeWidgetItem*, QWidget*> controls_;
    QWidget* shown_ = nullptr;
    std::function<void(TkvTreeView&, QTreeWidgetItem*)> onCheckFrame_;
};

}  // namespace camvex
