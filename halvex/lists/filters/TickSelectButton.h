#pragma once

// The button under the tick trees of the field sets and the export
// dialog: "Выделить все" when pressed, "Инвертировать выделение" and
// "Снять выделение" from its menu. Each changes the ticks of the whole
// tree and leaves the focus on the row that had it.

class QAction;
class QToolButton;
class QTreeView;

namespace velmor {

class CheckTreeModel;

struct TTickSelectButton
{
    QToolButton* button = nullptr;
    QAction* selectAll = nullptr;
    QAction* invertSelection = nullptr;
    QAction* clearSelection = nullptr;
};

// The button is a child of the tree's parent, the actions of the button;
// the button is named "btnSelect".
TTickSelectButton MakeTickSelectButton(QTreeView& tree, CheckTreeModel& model);

} // namespace velmor
