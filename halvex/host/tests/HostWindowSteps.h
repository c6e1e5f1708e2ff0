#pragma once

// Steps a user takes in an object window of the host: walking the tree to
// an object, choosing its tab, focusing a parameter's row.

#include "ChildDMUnit.h"
#include "ChildMDIUnit.h"
#include "ObjectTreeModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <initializer_list>

namespace hosttest {

inline velmor::TObjectTreeNode* childOf(const velmor::TObjectTreeNode* node, qint64 objId)
{
    for (int i = 0; node && i < node->ChildCount(); ++i)
        if (node->Child(i)->Record && node->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == objId)
            return node->Child(i);
    return nullptr;
}

// The object at the end of the path focused in the window, on the tab of
// that caption (none: the object's only page).
inline void focusObject(velmor::TMDIChildForm& w, std::initializer_list<qint64> path, const QString& tab)
{
    velmor::TObjectTreeNode* node = w.Tree().Root();
    for (const qint64 id : path) {
        ASSERT_NE(node, nullptr) << id;
        if (node != w.Tree().Root())
            w.ExpandNode(node);
        node = childOf(node, id);
    }
    ASSERT_NE(node, nullptr);
    w.FocusNode(node);
    if (tab.isEmpty())
        return;
    for (int i = 0; i < w.ObjectTabControl->count(); ++i)
        if (w.ObjectTabControl->tabText(i) == tab)
            w.ObjectTabControl->setCurrentIndex(i);
    ASSERT_EQ(w.ObjectTabControl->tabText(w.ObjectTabControl->currentIndex()), tab);
}

// The parameter grid's row of the parameter of that caption, focused; -1
// when the tab has none.
inline int focusParam(velmor::TMDIChildForm& w, const QString& caption)
{
    QTableWidget& grid = *w.grObjectParams;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const int i = grid.item(r, 3)->data(Qt::DisplayRole).toInt();
        if (w.Module()->Params.GetItem(i)->GetValue(QStringLiteral("PARAM_CAPTION")).toString() == caption) {
            grid.setCurrentCell(r, 1);
            return r;
        }
    }
    ADD_FAILURE() << "no row of " << caption.toStdString();
    return -1;
}

// Runs the action on the next modal window once it shows (a dialog opened
// by a click runs its own loop, so the test acts from a timer).
inline void whenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// The window's bar button of the caption; a narrow panel shows a caption on
// two lines or only as a hint.
inline QToolButton* barButton(const velmor::TMDIChildForm& w, const QString& caption)
{
    for (QToolButton* b : w.CustomButtons())
        if (QString(b->text().isEmpty() ? b->toolTip() : b->text()).replace(u'\n', u' ') == caption)
            return b;
    return nullptr;
}

} // namespace hosttest
