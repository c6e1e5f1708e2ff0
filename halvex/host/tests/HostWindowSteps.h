#pragma once

// Steps a user takes in an object window of the host: walking the tree to
// an object, choosing its tab, focusing a parameter's row, pressing a bar
// button; and the user's current filter of pupils the lists start from.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QKeyEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace hosttest {

inline velmor::TObjectTreeNode* childOf(const velmor::TObjectTreeNode* node, qint64 objId)
{
    for (int i = 0; node && i < node->ChildCount(); ++i)
        if (node->Child(i)->Record && node->Child(i)->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() == objId)
            return node->Child(i);
    return nullptr;
}

// The child of the node whose text starts with that one, or none.
inline velmor::TObjectTreeNode* childNamed(const velmor::TObjectTreeNode* node, const QString& text)
{
    for (int i = 0; node && i < node->ChildCount(); ++i)
        if (node->Child(i)->Text.startsWith(text))
            return node->Child(i);
    return nullptr;
}

// The child of the node with that caption (expanded first), or none.
inline velmor::TObjectTreeNode* childCaptioned(velmor::TMDIChildForm& w, velmor::TObjectTreeNode* node,
                                               const QString& caption)
{
    w.ExpandNode(node);
    for (int i = 0; i < node->ChildCount(); ++i)
        if (node->Child(i)->Record && node->Child(i)->Record->GetValue(QStringLiteral("CAPTION")).toString() == caption)
            return node->Child(i);
    return nullptr;
}

// The captions of the node's children, the node expanded first; none for no
// node.
inline QStringList childCaptions(velmor::TMDIChildForm& w, velmor::TObjectTreeNode* node)
{
    QStringList captions;
    if (!node)
        return captions;
    w.ExpandNode(node);
    for (int i = 0; i < node->ChildCount(); ++i)
        if (node->Child(i)->Record)
            captions << node->Child(i)->Record->GetValue(QStringLiteral("CAPTION")).toString();
    return captions;
}

// The object at the end of the path of ids from the tree's top, each object
// on the way expanded; none (with a failure) when one is missing. A path is
// a list of its own: a table of places may keep it past the line that wrote
// it, which a braced list's array does not outlive.
inline velmor::TObjectTreeNode* nodeOf(velmor::TMDIChildForm& w, const QList<qint64>& path)
{
    velmor::TObjectTreeNode* node = w.Tree().Root();
    for (const qint64 id : path) {
        if (node != w.Tree().Root())
            w.ExpandNode(node);
        node = childOf(node, id);
        if (!node) {
            ADD_FAILURE() << "no object " << id;
            return nullptr;
        }
    }
    return node;
}

// The node at the end of the texts from the given one (each matched by its
// start), every node on the way expanded; none when one is missing.
inline velmor::TObjectTreeNode* nodeAt(velmor::TMDIChildForm& w, velmor::TObjectTreeNode* node,
                                       const QStringList& texts)
{
    for (const QString& text : texts) {
        w.ExpandNode(node);
        node = childNamed(node, text);
        if (!node)
            return nullptr;
    }
    return node;
}

// The object at the end of the path focused in the window, on the tab of
// that caption (none: the object's only page).
inline void focusObject(velmor::TMDIChildForm& w, const QList<qint64>& path, const QString& tab)
{
    velmor::TObjectTreeNode* node = nodeOf(w, path);
    ASSERT_NE(node, nullptr);
    w.FocusNode(node);
    if (tab.isEmpty())
        return;
    for (int i = 0; i < w.ObjectTabControl->count(); ++i)
        if (w.ObjectTabControl->tabText(i) == tab)
            w.ObjectTabControl->setCurrentIndex(i);
    ASSERT_EQ(w.ObjectTabControl->tabText(w.ObjectTabControl->currentIndex()), tab);
}

// The user's current filter of pupils with the conditions (PARAM_ID, VAL).
inline void storeCurrentFilter(velmor::TChildDM& dm, const QList<std::pair<int, QString>>& conditions)
{
    velmor::TAssociativeArray header;
    header.SetValue(QStringLiteral("FILTER_ID"), velmor::VarNull());
    header.SetValue(QStringLiteral("FILTER_NAME"), velmor::VarNull());
    header.SetValue(QStringLiteral("TYPE_ID"), 10);
    header.SetValue(QStringLiteral("IS_LAST"), 1);
    header.SetValue(QStringLiteral("LOGICAL_OPERATOR"), 1);
    header.SetValue(QStringLiteral("PARENT_TYPE_ID"), velmor::VarNull());
    header.SetValue(QStringLiteral("ACTUAL_DATE"), velmor::VarNull());
    header.SetValue(QStringLiteral("IS_ACTUAL_DATE_USED"), 0);
    velmor::TAssociativeArrayList list;
    for (const auto& [param, val] : conditions) {
        velmor::TAssociativeArray* c = list.Add();
        c->SetValue(QStringLiteral("PARAM_ID"), param);
        c->SetValue(QStringLiteral("VAL"), val);
        c->SetValue(QStringLiteral("OPERATOR"), 1);
    }
    dm.SaveFilter(header, list);
}

// The caption of the focused object.
inline QString focusedCaption(const velmor::TMDIChildForm& w)
{
    const velmor::TObjectTreeNode* node = w.FocusedNode();
    return node && node->Record ? node->Record->GetValue(QStringLiteral("CAPTION")).toString() : QString();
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

// The bar's captions and hints, for a failure's message.
inline std::string barCaptions(const velmor::TMDIChildForm& w)
{
    QStringList all;
    for (QToolButton* b : w.CustomButtons())
        all << b->text() + u'/' + b->toolTip();
    return all.join(u';').toStdString();
}

// Return pressed in the widget.
inline void pressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The texts of a model's column, top to bottom.
inline QStringList column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts.append(model.index(r, column).data().toString());
    return texts;
}

// Runs the events until the host's threads are done (a minute at most).
inline void waitForThreads()
{
    QDeadlineTimer deadline(60000);
    while (!velmor::MainDM->RunningThreads.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(velmor::MainDM->RunningThreads.isEmpty());
}

// The window opens centred on the window of its owner and at least as large
// as its layout asks, so that its contents read in full.
inline void expectPlacedAndSized(const QWidget& window)
{
    const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    ASSERT_NE(owner, nullptr) << window.metaObject()->className() << " has no owner";
    const QPoint off = window.frameGeometry().center() - owner->frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << window.metaObject()->className() << " is off the owner's centre by "
                                        << off.x() << "," << off.y();
    const QSize hint = window.layout() ? window.layout()->totalSizeHint() : window.sizeHint();
    EXPECT_GE(window.width(), std::min(hint.width(), window.maximumWidth())) << window.metaObject()->className();
    EXPECT_GE(window.height(), std::min(hint.height(), window.maximumHeight())) << window.metaObject()->className();
}

} // namespace hosttest
