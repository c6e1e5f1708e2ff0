/*
 * Builds a split button whose three actions change the ticks of a whole model while the view keeps
 * its focused row. The handlers hold plain pointers to both, so the model has to live as long as
 * the view.
 */
#include "TickSelectButton.h"

#include "CheckTreeModel.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace velmor {

TTickSelectButton MakeTickSelectButton(QTreeView& tree, CheckTreeModel& model)
{
    // Read once here, so the tree must already sit in its final parent.
    QWidget* parent = tree.parentWidget();
    TTickSelectButton out;
    out.button = new QToolButton(parent);
    out.button->setObjectName(QStringLiteral("btnSelect"));
    out.button->setPopupMode(QToolButton::MenuButtonPopup);
    out.selectAll = new QAction(QStringLiteral("Выделить все"), parent);
    out.invertSelection = new QAction(QStringLiteral("Инвертировать выделение"), parent);
    out.clearSelection = new QAction(QStringLiteral("Снять выделение"), parent);
    auto* menu = new QMenu(out.button);
    menu->addAction(out.invertSelection);
    menu->addAction(out.clearSelection);
    out.button->setMenu(menu);
    out.button->setDefaultAction(out.selectAll);

    QTreeView* view = &tree;
    CheckTreeModel* ticks = &model;
    const auto keepingFocus = [view, ticks](const std::function<void()>& change) {
        // Remembered as a row number and turned into a fresh index after the change; a negative
        // number means there is no focus to restore.
        const int focused = ticks->RowOf(view->currentIndex());
        change();
        if (focused >= 0)
            view->setCurrentIndex(ticks->IndexOfRow(focused));
    };
    // The view is the context object, so the connection ends with it.
    QObject::connect(out.selectAll, &QAction::triggered, view,
                     [=] { keepingFocus([ticks] { ticks->CheckAll(true); }); });
    QObject::connect(out.clearSelection, &QAction::triggered, view,
                     [=] { keepingFocus([ticks] { ticks->CheckAll(false); }); });
    QObject::connect(out.invertSelection, &QAction::triggered, view,
                     [=] { keepingFocus([ticks] { ticks->Invert(); }); });
    return out;
}

} // namespace velmor
